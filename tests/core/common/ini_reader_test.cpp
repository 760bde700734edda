/*
 * These tests describe the INI dialect and how files are read before parsing. parse_ini_text turns
 * text into sections of entries in first-seen order, and value looks up an exact section and key.
 * read_ini_file adds the file's own failures, reported as system error texts or as a refusal of
 * anything but a regular file of bounded size. Both return either a document or an error text, so
 * most tests assert success before using the result.
 */
#include "common/ini_reader.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/atomic_file.hpp"
#include "support/hostile_files.hpp"
#include "support/temporary_folder.hpp"

namespace qv {
namespace {

TEST(IniReader, ReadsSectionsQuotesEscapesAndComments) {
  // The text mixes a byte-order mark, both line endings, both comment signs and both quote styles,
  // so one parse shows that they do not disturb each other.
  const std::string text =
      "\xEF\xBB\xBF"
      "top = ignored\r\n"
      "; a comment\n"
      "# another\n"
      "[Paths]\n"
      "BLOCK_PATH          = \"~/blocks\"\n"
      "WALLET_NAME = 'gui.wallet'   ; trailing comment\n"
      "  LOG_PATH=  plain value with spaces  \n"
      "ESCAPED = \"a\\\"b\\\\c\\x00e9\\n\"\n"
      "EMPTY =\n"
      "[ Piggyback ]\n"
      "PIGGYBACK_1 = \"127.0.0.1:50050\"\n"
      "PIGGYBACK_1 = second\n"
      "[Paths]\n"
      "DB_PATH = db\n";
  auto document = parse_ini_text(text);
  ASSERT_TRUE(document) << document.error();
  // Were the byte-order mark not skipped, it would become part of this first key and the lookup
  // would fail.
  EXPECT_EQ(document->value("", "top"), "ignored");
  EXPECT_EQ(document->value("Paths", "BLOCK_PATH"), "~/blocks");
  EXPECT_EQ(document->value("Paths", "WALLET_NAME"), "gui.wallet");
  EXPECT_EQ(document->value("Paths", "LOG_PATH"), "plain value with spaces");
  // The \x escape takes four hex digits and yields a code point: 00e9 is U+00E9, stored as the
  // UTF-8 bytes C3 A9.
  EXPECT_EQ(document->value("Paths", "ESCAPED"), "a\"b\\c\xC3\xA9\n");
  // A key without a value is present and empty, unlike an absent one, which gives nullopt.
  EXPECT_EQ(document->value("Paths", "EMPTY"), "");
  EXPECT_EQ(document->value("Paths", "DB_PATH"), "db");  // a repeated section continues
  EXPECT_EQ(document->value("paths", "DB_PATH"), std::nullopt);  // names are exact
  EXPECT_EQ(document->value("Piggyback", "PIGGYBACK_1"), "127.0.0.1:50050");  // first value wins
  ASSERT_NE(document->section("Piggyback"), nullptr);
  // The repeated key is still stored as a second entry; only the lookup stops at the first.
  EXPECT_EQ(document->section("Piggyback")->entries.size(), 2u);
}

// Keys before any header and a "[]" header share the empty name: one section, not two that
// a lookup by name could not tell apart.
TEST(IniReader, EntriesBeforeAnyHeaderAndAnEmptyHeaderAreOneSection) {
  for (const std::string header : {"[]", "[ ]"}) {
    auto document = parse_ini_text("top = 1\n[A]\nK = a\n" + header + "\nlater = 2\ntop = 3\n");
    ASSERT_TRUE(document) << document.error();
    ASSERT_EQ(document->sections.size(), 2u) << header;
    EXPECT_EQ(document->sections[0].name, "");
    EXPECT_EQ(document->section(""), &document->sections[0]);
    // The three entries are top, later and the second top, all collected in the section opened
    // before [A].
    EXPECT_EQ(document->sections[0].entries.size(), 3u);
    EXPECT_EQ(document->value("", "top"), "1");
    EXPECT_EQ(document->value("", "later"), "2");
    EXPECT_EQ(document->value("A", "K"), "a");
  }
  auto header_first = parse_ini_text("[]\nK = v\n[A]\n");
  ASSERT_TRUE(header_first);
  // A header creates its section even when no entry follows, so [A] counts.
  ASSERT_EQ(header_first->sections.size(), 2u);
  EXPECT_EQ(header_first->value("", "K"), "v");
}

TEST(IniReader, SyntaxErrorsNameTheLine) {
  // Escapes apply outside quotes too, which is why a plain Windows path fails at \p. The UTF-8
  // error carries no line number, unlike the syntax errors.
  const std::pair<std::string, std::string> cases[] = {
      {"[Paths\n", "line 1: section header without ']'"},
      {"[A]\njust words\n", "line 2: expected '=' after a key"},
      {"[A]\nK = \"open\n", "line 2: unterminated quoted value"},
      {"[A]\nK = \"v\" junk\n", "line 2: unexpected text after a quoted value"},
      {"[A]\nK = C:\\path\n", "line 2: unknown escape \\p"},
      {"[A]\nK = end\\\n", "line 2: backslash at the end of a value"},
      {"[A]\n = v\n", "line 2: empty key"},
      {"[A]\nK = \xFF\n", "stream did not contain valid UTF-8"},
  };
  for (const auto& [text, error] : cases) {
    auto document = parse_ini_text(text);
    ASSERT_FALSE(document) << text;
    EXPECT_EQ(document.error(), error) << text;
  }
}

TEST(IniReader, UnreadableFileGivesTheSystemText) {
  // The process id keeps test processes running at the same time out of each other's folder.
  const auto folder = std::filesystem::temp_directory_path() / ("ini_reader_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  EXPECT_EQ(read_ini_file(folder / "missing.ini").error(), "No such file or directory (os error 2)");
  EXPECT_EQ(read_ini_file(folder).error(), "Is a directory (os error 21)");
  ASSERT_TRUE(write_file_atomically(folder / "ok.ini", std::string_view("[S]\nK = v\n")));
  EXPECT_EQ(read_ini_file(folder / "ok.ini")->value("S", "K"), "v");
  std::filesystem::remove_all(folder);
}

// A settings path may name anything; the reader must answer at once and within bounded memory.
TEST(IniReader, PipesDevicesAndHugeFilesAreRefusedWithoutWaiting) {
  testing::TemporaryFolder folder("qv-ini-hostile");
  testing::WatchedFifo fifo(folder / "settings.ini");
  // The sparse file has a size of 1 GiB without needing that much disk space.
  testing::make_sparse_file(folder / "huge.ini", std::uintmax_t{1} << 30);
  const struct {
    std::filesystem::path path;
    std::string error;
  } cases[] = {
      {fifo.path(), "Not a regular file"},
      {"/dev/zero", "Not a regular file"},
      {folder / "huge.ini", "File too large (os error 27)"},
  };
  for (const auto& c : cases) {
    auto read = read_ini_file(c.path);
    ASSERT_FALSE(read) << c.path;
    EXPECT_EQ(read.error(), c.error) << c.path;
  }
  // The error text alone cannot tell an immediate refusal from one made after a wait, so the pipe
  // is asked as well.
  EXPECT_FALSE(fifo.released_a_reader());
}

TEST(IniReader, ManySectionsAndRepeatedHeadersStayInFirstOrder) {
  std::string text;
  // Comparing each new header with all earlier ones would take about 200 million comparisons here,
  // so slow section lookup shows up as a slow test.
  for (int i = 0; i < 20000; ++i) text += "[S" + std::to_string(i) + "]\nK = " + std::to_string(i) + "\n";
  text += "[S7]\nK = again\nL = later\n";
  auto document = parse_ini_text(text);
  ASSERT_TRUE(document) << document.error();
  ASSERT_EQ(document->sections.size(), 20000u);
  EXPECT_EQ(document->sections[7].name, "S7");
  EXPECT_EQ(document->value("S7", "K"), "7");
  EXPECT_EQ(document->value("S7", "L"), "later");
  // Two entries for K and one for L: the late header added to S7 in its old place instead of
  // opening section 20001.
  EXPECT_EQ(document->section("S7")->entries.size(), 3u);
  EXPECT_EQ(document->value("S19999", "K"), "19999");
}

}  // namespace
}  // namespace qv
