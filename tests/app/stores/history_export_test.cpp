/*
 * Follows a history export from the suggested name and format, through the save dialog, to the
 * bytes on disk. A stub script plays the dialog: a test writes the user's answer to a file, calls
 * save_history_export, then compares the returned path, the saved file and the arguments the stub
 * recorded. Between them the tests pin down that the format is checked before a dialog opens, how
 * extensions are completed, when an existing file may be replaced, and the error texts.
 */
#include "wallet_app/commands_network_cache/history_export.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/file_text.hpp"
#include "support/stub_programs.hpp"
#include "support/temporary_folder.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::read_file_text;
using testing::ScopedEnvironment;
using testing::StubPrograms;
using testing::TemporaryFolder;
using testing::write_file_text;

// The save dialog is a zenity stub that records its arguments and answers the path written
// into `answer_file` (or cancels when that file is empty).
class HistoryExportTest : public ::testing::Test {
 protected:
  // Arguments are recorded before the answer is read, so they are available after a cancel too. An
  // empty answer makes the script exit with 1, which stands for cancelling; otherwise it prints
  // the path, as zenity does.
  HistoryExportTest() {
    stubs_.add("zenity", stubs_.record_arguments("zenity") + "\nread -r chosen < '" + answer_file().string() +
                             "' || true\n[ -n \"$chosen\" ] || exit 1\necho \"$chosen\"");
  }
  fs::path answer_file() const { return stubs_.folder() / "answer"; }
  void user_picks(const fs::path& path) { write_file_text(answer_file(), path.string() + "\n"); }
  void user_cancels() { write_file_text(answer_file(), ""); }
  std::vector<std::string> dialog_arguments() const { return stubs_.arguments_of("zenity"); }

  StubPrograms stubs_;
  // A dialog is only tried when DISPLAY is set, as the last test shows by unsetting it. The
  // desktop variable is cleared so that the machine running the test does not bring in its own
  // value.
  ScopedEnvironment display_{"DISPLAY", ":99"};
  ScopedEnvironment desktop_{"XDG_CURRENT_DESKTOP", std::nullopt};
  TemporaryFolder folder_{"qv-export"};
};

TEST_F(HistoryExportTest, EachFormatIsSavedByteForByte) {
  for (const char* format : {"csv", " XML ", "Json"}) {
    // Drops blanks and lowers case, so " XML " gives "xml", the extension of both the reference
    // file and the saved one.
    const std::string extension = [&] {
      std::string e;
      for (const char c : std::string(format)) {
        if (c != ' ') e.push_back(static_cast<char>(std::tolower(c)));
      }
      return e;
    }();
    const std::string expected =
        read_file_text(fs::path(QV_TEST_DATA_DIR) / "history_export" / ("history." + extension));
    // With an empty reference text the comparison below would prove nothing.
    ASSERT_FALSE(expected.empty());
    user_picks(folder_ / ("aa.vqzt-history." + extension));
    const auto saved = save_history_export("aa.vqzt-history." + extension, format, expected);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->value(), (folder_ / ("aa.vqzt-history." + extension)).string());
    EXPECT_EQ(read_file_text(folder_ / ("aa.vqzt-history." + extension)), expected);
  }
  // The record holds only the latest run, here "Json": the filter's label is in capitals while its
  // pattern is in lower case.
  const std::string upper_filter = "--file-filter=JSON | *.json";
  EXPECT_EQ(dialog_arguments(), (std::vector<std::string>{"--file-selection", "--save", "--confirm-overwrite",
                                                          upper_filter, "--filename=aa.vqzt-history.json"}));
}

TEST_F(HistoryExportTest, UnknownFormatsFailBeforeAnyDialog) {
  // "c sv" shows that a blank inside the format is not dropped, unlike the blanks around " XML "
  // above.
  for (const char* format : {"", "txt", "yaml", "c sv"}) {
    EXPECT_EQ(save_history_export("x", format, "data").error(), "Export format must be json, xml, or csv.") << format;
  }
  // The length 7 is needed to keep the text after the NUL; built from the bare literal, the string
  // would end at "a".
  EXPECT_EQ(save_history_export(std::string("a\0/../b", 7), "csv", "data").error(), "Path cannot contain a NUL byte.");
  EXPECT_TRUE(dialog_arguments().empty());
}

TEST_F(HistoryExportTest, TheSuggestedNameEndsInTheFormatsExtension) {
  // The extension is compared without regard to case, so "Report.CSV" stays as it is, while
  // "report.txt" keeps its own ending and gains ".csv". Outer blanks are trimmed, and a name that
  // is then empty gets the default one.
  const struct {
    const char* given;
    const char* format;
    const char* suggested;
  } cases[] = {
      {"report", "csv", "report.csv"},          {"Report.CSV", "csv", "Report.CSV"},
      {"report.txt", "csv", "report.txt.csv"}, {"  a.csv  ", "csv", "a.csv"},
      {"", "json", "quorvantelis-history.json"}, {" \t ", "XML", "quorvantelis-history.xml"},
  };
  user_cancels();
  for (const auto& c : cases) {
    // Cancelling is a success that carries no path, not an error.
    EXPECT_EQ(save_history_export(c.given, c.format, "x").value(), std::nullopt);
    EXPECT_EQ(dialog_arguments().back(), std::string("--filename=") + c.suggested) << c.given;
  }
  EXPECT_TRUE(fs::is_empty(folder_.path()));  // cancelling writes nothing
}

TEST_F(HistoryExportTest, AChosenNameWithoutExtensionGetsOneButReplacesNothingUnasked) {
  // Only a name without any extension is completed. "out." counts as having one, while the leading
  // dot of ".out" belongs to the name, so that becomes ".out.xml".
  const struct {
    const char* chosen;
    const char* saved;
  } cases[] = {{"out", "out.xml"}, {"out.txt", "out.txt"}, {"out.", "out."}, {".out", ".out.xml"}};
  for (const auto& c : cases) {
    user_picks(folder_ / c.chosen);
    EXPECT_EQ(save_history_export("h", "xml", "<h/>").value(), (folder_ / c.saved).string()) << c.chosen;
    EXPECT_EQ(read_file_text(folder_ / c.saved), "<h/>");
  }
  // The dialog asked about replacing the file it was given: that one is replaced ...
  user_picks(folder_ / "out.txt");
  // An empty export is valid and empties the file; the existence check below tells that apart from
  // a deleted file.
  EXPECT_TRUE(save_history_export("h", "xml", ""));
  EXPECT_EQ(read_file_text(folder_ / "out.txt"), "");
  EXPECT_TRUE(fs::exists(folder_ / "out.txt"));
  // ... but nobody was asked about out.xml.
  user_picks(folder_ / "out");
  // "out" is completed to out.xml, which the first row of the table created, so the save must fail
  // and leave the old text in place.
  EXPECT_EQ(save_history_export("h", "xml", "<new/>").error(),
            "Unable to save history export: " + (folder_ / "out.xml").string() + " already exists");
  EXPECT_EQ(read_file_text(folder_ / "out.xml"), "<h/>");
}

TEST_F(HistoryExportTest, FoldersThatAreMissingOrReadOnlyFailWithTheWriteText) {
  // The parent folder does not exist, and a failed save must not create it.
  user_picks(folder_ / "missing" / "h.csv");
  EXPECT_EQ(save_history_export("h", "csv", "a").error(),
            "Unable to save history export: No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(folder_ / "missing"));

  // Root is not bound by permission bits, so the save would succeed and the check would fail.
  if (::geteuid() != 0) {
    fs::create_directory(folder_ / "locked");
    fs::permissions(folder_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    user_picks(folder_ / "locked" / "h");
    EXPECT_EQ(save_history_export("h", "csv", "a").error(),
              "Unable to save history export: Permission denied (os error 13)");
    fs::permissions(folder_ / "locked", fs::perms::owner_all);
  }

  // Overrides the fixture's display for the rest of this test; the zenity stub is still installed,
  // yet no dialog counts as available.
  ScopedEnvironment no_display("DISPLAY", std::nullopt);
  EXPECT_EQ(save_history_export("h", "csv", "a").error(),
            "Unable to open export save dialog: cannot find any dialog implementation (kdialog/zenity)");
}

}  // namespace
}  // namespace qv
