/*
 * Checks the settings file from single lines up to whole saves: how keys, flags and node lists are
 * read, which defaults fill the gaps, and how a save rewrites the text while leaving foreign lines
 * alone. Most tests work on plain strings. Those using GuiSettingsFileTest go through a real file,
 * which must first be recorded as the process's settings file, because reading and saving take
 * their path from there. Several tests compare against stored expected files, and the later ones
 * feed written text back through the reader to show that nothing is lost.
 */
#include "wallet_app/commands_wallet/gui_settings.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/settings_location.hpp"
#include "wallet_app/wallet_files/ini_text.hpp"
#include "wallet_app/wallet_files/node_list.hpp"
#include "wallet_app/wallet_files/settings_template.hpp"
#include "support/file_text.hpp"
#include "support/hostile_files.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::read_file_text;

// Binary mode keeps line endings exactly as given, which matters to the tests that start from CRLF
// text.
void write_file(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Loads an expected or starting file from the test data folder, whose path the build supplies as a
// macro.
std::string golden(const std::string& name) { return read_file_text(fs::path(QV_TEST_DATA_DIR) / "gui_settings" / name); }

// A settings file in a temporary folder, recorded as the process's settings file.
class GuiSettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name are both part of the folder name, so tests running at the
    // same time in separate processes do not share files.
    folder_ = fs::temp_directory_path() / ("qv-gui-settings-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "home");
    ::setenv("HOME", (folder_ / "home").c_str(), 1);
    // Only names the file. Nothing exists there until use() or the test itself creates it.
    path_ = folder_ / "settings.ini";
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Writes the text and then makes it the process's settings file, so the next read or save acts
  // on it. Tests that need another path record it themselves.
  void use(std::string_view text) {
    write_file(path_, text);
    set_settings_path(path_);
  }

  fs::path folder_;
  fs::path path_;
};

// A page that can be saved, with only the wallet path chosen by the caller. The node list, default
// node and both storage paths stay empty, so a test using it as it is also exercises their
// fallbacks.
GuiSettingsView settings_page(std::string wallet_path) {
  GuiSettingsView view;
  view.wallet_path = std::move(wallet_path);
  view.ipfs_gateway = "https://ipfs.io/ipfs/";
  view.auto_lock_timeout = "15 minutes";
  view.clipboard_clear_timeout = "60 seconds";
  view.require_key_before_signing = true;
  return view;
}

TEST(IniTextTest, ValuesFollowTheLineRules) {
  const std::string text =
      "top = before any section\r\n"
      "[ gui ]\nIPFS_GATEWAY = in the wrong section\n"
      "[gui]\r\n"
      "; AUTO_LOCK_TIMEOUT = \"commented\"\n"
      "ipfs_gateway = \"x\"\n"
      "IPFS_GATEWAY = \"second\"\n"
      "A = 'x'\nB = \"'x'\"\nC = \"\"x\"\"\nD = \"a\"b\"\n"
      "AUTO_LOCK_TIMEOUT = \"5 minutes\" ; note\n"
      "EMPTY =\n"
      "\xC2\xA0 SPACED \xE3\x80\x80= \"  inner  \"\n"
      "[GUI]\nLATER = found\n";
  // Section and key ignore case, and the first match wins over the later "second". The value under
  // "[ gui ]" is passed over because spaces inside the brackets are part of the section name.
  EXPECT_EQ(ini_value(text, "GUI", "IPFS_GATEWAY"), "x");
  // Quotes of both kinds are stripped from the ends, layer by layer: "'x'" loses the double quotes
  // and then the single ones.
  for (const char* key : {"A", "B", "C"}) EXPECT_EQ(ini_value(text, "GUI", key), "x") << key;
  // Only quotes at the ends go; the one between a and b stays.
  EXPECT_EQ(ini_value(text, "GUI", "D"), "a\"b");
  // A semicolon starts a comment only at the beginning of a line. Here it belongs to the value,
  // which therefore ends in "note" and loses just its opening quote.
  EXPECT_EQ(ini_value(text, "GUI", "AUTO_LOCK_TIMEOUT"), "5 minutes\" ; note");
  // A key without a value gives an empty text, unlike a missing key, which gives nothing. Callers
  // depend on the difference when they choose a default.
  EXPECT_EQ(ini_value(text, "GUI", "EMPTY"), "");
  // White space around the key is trimmed, non-ASCII kinds included, while spaces inside the
  // quotes are kept.
  EXPECT_EQ(ini_value(text, "GUI", "SPACED"), "  inner  ");
  // The search goes on into a second section of the same name.
  EXPECT_EQ(ini_value(text, "GUI", "LATER"), "found");
  EXPECT_EQ(ini_value(text, "GUI", "top"), std::nullopt);
  EXPECT_EQ(ini_value(text, "GUI", "MISSING"), std::nullopt);
}

// Each key is read with the fallback opposite to the expected result, so the fallback cannot hide
// a wrong reading. It applies only to a missing key: the empty F is false even with a fallback of
// true.
TEST(IniTextTest, FlagsAreTrueOnlyForOneYesAndTrue) {
  const std::string text = "[GUI]\nA = Yes\nB = \"TRUE\"\nC = 1\nD = on\nE = 0\nF =\n";
  for (const char* key : {"A", "B", "C"}) EXPECT_TRUE(bool_ini_value(text, "GUI", key, false)) << key;
  for (const char* key : {"D", "E", "F"}) EXPECT_FALSE(bool_ini_value(text, "GUI", key, true)) << key;
  EXPECT_TRUE(bool_ini_value(text, "GUI", "MISSING", true));
}

// The last part of the wallet path is replaced by the given name, after trimming spaces and a
// closing slash. The path is split at '/' before backslashes are turned: "C:\rt\wallets" has no
// '/', so all of it counts as the last part, while "a\b/wallets" keeps "a\b" and gives
// "a/b/unbroadcast".
TEST(GuiSettingsTest, DefaultStoragePathSitsBesideTheWalletFolder) {
  struct Case {
    const char* base;
    const char* expected;
  } cases[] = {
      {"/home/u/rt/wallets", "/home/u/rt/unbroadcast"}, {"/home/u/rt/wallets/", "/home/u/rt/unbroadcast"},
      {"  ~/rt/wallets ", "~/rt/unbroadcast"},          {"wallets", "unbroadcast"},
      {"", "unbroadcast"},                              {"   ", "unbroadcast"},
      {"/", "/unbroadcast"},                            {"/wallets", "/unbroadcast"},
      {"C:\\rt\\wallets", "unbroadcast"},               {"a\\b/wallets", "a/b/unbroadcast"},
  };
  for (const Case& c : cases) EXPECT_EQ(default_storage_path(c.base, "unbroadcast"), c.expected) << c.base;
}

TEST(GuiSettingsTest, ReadingFillsDefaultsForMissingKeys) {
  // The quoted blanks count as no path at all, so this folder gets the same kind of default as the
  // missing address book.
  const std::string text = "[Paths]\nWALLET_PATH = \"/home/u/rt/wallets/\"\nUNBROADCAST_TRANSACTIONS = \"  \"\n";
  const GuiSettingsView view = gui_settings_from_text(text, {}, "/s/settings.ini");
  // The wallet path is returned as written, closing slash included; only the derived paths are
  // normalized.
  EXPECT_EQ(view.wallet_path, "/home/u/rt/wallets/");
  EXPECT_EQ(view.unbroadcast_transactions_path, "/home/u/rt/unbroadcast");
  EXPECT_EQ(view.address_book_path, "/home/u/rt/address_book");
  EXPECT_EQ(view.default_node, kDefaultBroadcastNode);
  EXPECT_TRUE(view.saved_nodes.empty());
  EXPECT_EQ(view.ipfs_gateway, kDefaultIpfsGateway);
  EXPECT_FALSE(view.auto_load_trusted_nft_images);
  EXPECT_EQ(view.auto_lock_timeout, "15 minutes");
  EXPECT_EQ(view.clipboard_clear_timeout, "60 seconds");
  EXPECT_TRUE(view.require_key_before_signing);
  EXPECT_EQ(view.settings_path, "/s/settings.ini");

  const GuiSettingsView empty_gateway =
      gui_settings_from_text("[GUI]\nMETADATA_GATEWAY = m\nIPFS_GATEWAY =\n", {}, "/s");
  // An IPFS_GATEWAY that is present but empty is a choice and stays empty; neither the older key
  // nor the built-in default replaces it.
  EXPECT_EQ(empty_gateway.ipfs_gateway, "");
  // Without IPFS_GATEWAY the value of METADATA_GATEWAY is used, ahead of IMAGE_GATEWAY even though
  // that one comes earlier in the text.
  EXPECT_EQ(gui_settings_from_text("[GUI]\nIMAGE_GATEWAY = i\nMETADATA_GATEWAY = m\n", {}, "/s").ipfs_gateway, "m");
}

// The part after the last underscore is read as an unsigned 32-bit number; leading zeros, a plus
// sign and a leading space are allowed. Whatever cannot be read, including 4294967296, which is
// one too large, gets the highest index and so sorts to the end.
TEST(NodeListTest, SortIndexIsNumericAfterTheLastUnderscore) {
  struct Case {
    const char* label;
    std::uint32_t index;
  } cases[] = {{"PIGGYBACK_10", 10},         {"PIGGYBACK_007", 7},         {"PIGGYBACK_+5", 5},
               {"PIGGYBACK_ 3", 3},          {"PIGGYBACK_x", 4294967295u}, {"PIGGYBACK_", 4294967295u},
               {"PIGGYBACK_-1", 4294967295u}, {"PIGGYBACK_4294967296", 4294967295u},
               {"PIGGYBACK_4294967295", 4294967295u}, {"PIGGYBACK", 4294967295u}, {"PIGGYBACK_+", 4294967295u}};
  for (const Case& c : cases) EXPECT_EQ(piggyback_sort_index(c.label), c.index) << c.label;
}

// Entries are sorted by index first and compared with their neighbour afterwards. 007 and 7 both
// have index 7 and the same address, so only the first is kept. "two:1" at 2 and at 5 both stay
// because others lie between them, and "TWO:1" beside "two:1" stays because addresses are compared
// with case. Entries with an empty address are left out.
TEST(NodeListTest, NodesAreOrderedAndNeighbourRepeatsDropped) {
  const std::string text =
      "[Piggyback]\n"
      "PIGGYBACK_10 = \"ten:1\"\n"
      "PIGGYBACK_2 = \" two:1 \"\n"
      "piggyback_3 = 'three:1'\n"
      "PIGGYBACK_x = \"x:1\"\n"
      "PIGGYBACK_007 = \"seven:1\"\n"
      "PIGGYBACK_7 = \"seven:1\"\n"
      "OTHER_1 = \"ignored:1\"\n"
      "PIGGYBACK_1 = \"\"\n"
      "# PIGGYBACK_0 = \"comment:1\"\n"
      "[ Piggyback ]\nPIGGYBACK_0 = \"not:1\"\n"
      "[PIGGYBACK]\nPIGGYBACK_4 = \"TWO:1\"\nPIGGYBACK_5 = \"two:1\"\n";
  std::vector<std::string> labels;
  std::vector<std::string> addresses;
  for (const BroadcastNodeView& node : parse_piggyback_nodes(text)) {
    labels.push_back(node.label);
    addresses.push_back(node.address);
  }
  // Labels keep the spelling of the file, although the key prefix is matched without regard to
  // case.
  EXPECT_EQ(labels, (std::vector<std::string>{"PIGGYBACK_2", "piggyback_3", "PIGGYBACK_4", "PIGGYBACK_5",
                                              "PIGGYBACK_007", "PIGGYBACK_10", "PIGGYBACK_x"}));
  EXPECT_EQ(addresses, (std::vector<std::string>{"two:1", "three:1", "TWO:1", "two:1", "seven:1", "ten:1", "x:1"}));
}

TEST_F(GuiSettingsFileTest, TemplateReadSaveReadRoundTrip) {
  const std::string template_text =
      gui_settings_template("/home/ann/gui-wallets/gui-runtime", "203.0.113.7", "0123456789abcdef0123456789abcdef");
  // Compared with a stored file, so any change to the template shows up here before the reading
  // checks that depend on it.
  EXPECT_EQ(template_text, golden("template.ini"));
  use(template_text);

  auto before = read_gui_settings();
  ASSERT_TRUE(before.has_value()) << before.error();
  EXPECT_EQ(before->wallet_path, "/home/ann/gui-wallets/gui-runtime/wallets");
  EXPECT_EQ(before->default_node, kDefaultBroadcastNode);
  EXPECT_EQ(before->saved_nodes, std::vector<std::string>{kDefaultBroadcastNode});
  EXPECT_EQ(before->ipfs_gateway, kDefaultIpfsGateway);
  EXPECT_EQ(before->settings_path, path_.string());

  GuiSettingsView page = settings_page("/home/ann/rt/wallets");
  page.saved_nodes = {" 127.0.0.1:50050 ", "", "node.example:50053", "127.0.0.1:50050"};
  // The path inside the page is ignored: the save goes to the recorded file, as the reads after it
  // confirm.
  page.settings_path = "/somewhere/else.ini";
  ASSERT_TRUE(save_gui_settings(page).has_value());
  EXPECT_EQ(read_file_text(path_), golden("template.saved.ini"));

  auto after = read_gui_settings();
  ASSERT_TRUE(after.has_value()) << after.error();
  // The page left this path empty, so it follows the new wallet folder and not the one from the
  // template.
  EXPECT_EQ(after->unbroadcast_transactions_path, "/home/ann/rt/unbroadcast");
  EXPECT_EQ(after->default_node, "127.0.0.1:50050");
  EXPECT_EQ(after->saved_nodes, (std::vector<std::string>{"127.0.0.1:50050", "node.example:50053"}));
  EXPECT_EQ(after->settings_path, path_.string());
}

TEST_F(GuiSettingsFileTest, CommentsAndUnknownSectionsSurviveASave) {
  use(golden("user_edited.ini"));
  auto before = read_gui_settings();
  ASSERT_TRUE(before.has_value()) << before.error();
  EXPECT_EQ(before->ipfs_gateway, "https://old.example/ipfs/");
  EXPECT_FALSE(before->require_key_before_signing);
  EXPECT_EQ(before->saved_nodes, (std::vector<std::string>{"node-a.example:50050", "node-b.example:50050"}));

  // Combines spaces around the default node, the same node in another case, a blank node and a
  // blank storage path. The stored file fixes byte for byte what each of them turns into.
  GuiSettingsView page = settings_page("/srv/chain/wallets");
  page.default_node = " node-a.example:50050 ";
  page.saved_nodes = {"NODE-A.example:50050", "", "node-c.example:50050"};
  page.unbroadcast_transactions_path = "  ";
  page.address_book_path = "/srv/book";
  page.ipfs_gateway = "https://gw.example/ipfs/";
  page.auto_load_trusted_nft_images = true;
  page.auto_lock_timeout = "5 minutes";
  page.clipboard_clear_timeout = "Never";
  page.require_key_before_signing = false;
  ASSERT_TRUE(save_gui_settings(page).has_value());
  EXPECT_EQ(read_file_text(path_), golden("user_edited.saved.ini"));
}

TEST_F(GuiSettingsFileTest, SavingKeepsTheFileModeAndRefusesValuesThatBreakLines) {
  // Starts with CRLF and no final line break; the save is expected to write plain newlines
  // throughout.
  use("[Paths]\r\nWALLET_PATH = \"a\"");
  ::chmod(path_.c_str(), 0640);
  GuiSettingsView page = settings_page("C:\\wallets");
  ASSERT_TRUE(save_gui_settings(page).has_value());
  struct stat info {};
  ::stat(path_.c_str(), &info);
  // Masks off the file type bits so that only the permissions are compared. A save that put a new
  // file in place with default permissions would fail here.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  const std::string saved = read_file_text(path_);
  EXPECT_EQ(saved.substr(0, 44), "[Paths]\nWALLET_PATH          = \"C:/wallets\"\n");
  EXPECT_EQ(saved.find('\r'), std::string::npos);

  for (const char* bad : {"two\nlines", "quote\"d", "tab\there", "cr\r"}) {
    GuiSettingsView refused = settings_page("/w");
    refused.auto_lock_timeout = bad;
    auto result = save_gui_settings(refused);
    ASSERT_FALSE(result.has_value()) << bad;
    EXPECT_EQ(result.error(),
              "Settings value for AUTO_LOCK_TIMEOUT cannot contain line breaks, control characters or double quotes.");
    // The value is refused before anything is written, so the file still holds the previous save.
    EXPECT_EQ(read_file_text(path_), saved);
  }
}

TEST_F(GuiSettingsFileTest, UnreadableFilesGiveTheReadFailure) {
  // The byte \xff cannot occur in UTF-8, so the file is rejected as a whole and not read with a
  // replaced character.
  use("[GUI]\nIPFS_GATEWAY = \"\xff\"\n");
  auto read = read_gui_settings();
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error(), "Unable to read GUI settings.ini: stream did not contain valid UTF-8");
  auto nodes = list_broadcast_nodes();
  ASSERT_FALSE(nodes.has_value());
  // Listing the nodes reads the same file and passes on the same error, rather than reporting an
  // empty list.
  EXPECT_EQ(nodes.error(), read.error());
}

// What the settings path names is outside the program's control: none of it may hang a
// command, exhaust memory or read as a valid file.
TEST_F(GuiSettingsFileTest, PipesFoldersDevicesAndHugeFilesGiveTheReadFailure) {
  // A folder that carries the name of the settings file, so the name alone does not tell it from a
  // real one.
  fs::create_directories(folder_ / "folder" / "settings.ini");
  testing::WatchedFifo fifo(folder_ / "fifo.ini");
  // One GiB in apparent size, but sparse, so the test takes hardly any disk space.
  testing::make_sparse_file(folder_ / "huge.ini", std::uintmax_t{1} << 30);
  const struct {
    fs::path path;
    std::string error;
  } cases[] = {
      {folder_ / "folder" / "settings.ini", "Unable to read GUI settings.ini: Is a directory (os error 21)"},
      {fifo.path(), "Unable to read GUI settings.ini: Not a regular file"},
      {"/dev/zero", "Unable to read GUI settings.ini: Not a regular file"},
      {folder_ / "huge.ini", "Unable to read GUI settings.ini: File too large (os error 27)"},
  };
  for (const auto& c : cases) {
    set_settings_path(c.path);
    auto read = read_gui_settings();
    ASSERT_FALSE(read.has_value()) << c.path;
    EXPECT_EQ(read.error(), c.error) << c.path;
    // Saving has to read the old text first, so it fails with the same message as the read and
    // leaves the path alone.
    auto saved = save_gui_settings(settings_page("/w"));
    ASSERT_FALSE(saved.has_value()) << c.path;
    EXPECT_EQ(saved.error(), c.error) << c.path;
  }
  // A plain open of a FIFO for reading would block until a writer came; this shows that neither
  // command got stuck that way.
  EXPECT_FALSE(fifo.released_a_reader());
  EXPECT_TRUE(fs::is_directory(folder_ / "folder" / "settings.ini"));
}

TEST_F(GuiSettingsFileTest, SavingThroughALinkKeepsTheLink) {
  fs::create_directories(folder_ / "real");
  write_file(folder_ / "real" / "settings.ini", "[Paths]\nWALLET_PATH = \"a\"\n");
  // The link target is relative, so it has to be resolved from the folder of the link and not from
  // the working folder.
  fs::create_symlink("real/settings.ini", path_);
  set_settings_path(path_);
  ASSERT_TRUE(save_gui_settings(settings_page("/srv/wallets")).has_value());
  // The new text has to go into the file behind the link. Putting a new file at the link's own
  // path would turn the link into a regular file and leave the target out of date.
  EXPECT_TRUE(fs::is_symlink(path_));
  auto read = read_gui_settings();
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(read->wallet_path, "/srv/wallets");
  EXPECT_NE(read_file_text(folder_ / "real" / "settings.ini").find("WALLET_PATH          = \"/srv/wallets\""),
            std::string::npos);
}

TEST(GuiSettingsRewriteTest, SectionsAreRewrittenAsTheLineRulesSay) {
  // The value already carries its quotes: the rewriting functions put it after the padded key as
  // it stands.
  const std::vector<IniEntry> entries = {{"ADDRESS_BOOK", "\"b\""}};
  // Repeated Paths sections: replaced in both, missing keys appended at the end of each.
  EXPECT_EQ(replace_ini_keys("[paths]\nX = 1\n[Other]\n[Paths]\naddress_book = old\n", "Paths", entries),
            "[paths]\nX = 1\nADDRESS_BOOK         = \"b\"\n[Other]\n[Paths]\nADDRESS_BOOK         = \"b\"\n");
  // No section at all: appended after one empty line; an empty text gets the line too.
  EXPECT_EQ(replace_ini_keys("A = 1", "Paths", entries), "A = 1\n\n[Paths]\nADDRESS_BOOK         = \"b\"\n");
  EXPECT_EQ(replace_ini_keys("", "Paths", entries), "\n[Paths]\nADDRESS_BOOK         = \"b\"\n");
  // The last line holds only spaces and already counts as the empty line, so no further one is
  // added before the new section.
  EXPECT_EQ(replace_ini_keys("x\n  \n", "Paths", entries), "x\n  \n[Paths]\nADDRESS_BOOK         = \"b\"\n");
  // A twice-present section: the entries take the first body, the second stays a bare header.
  EXPECT_EQ(replace_ini_section("[gui]\nA = 1\n; c\n\n[GUI]\nB = 2\n[Next]\nC = 3\n", "GUI", {{"K", "\"v\""}}),
            "[GUI]\nK                    = \"v\"\n[GUI]\n[Next]\nC = 3\n");
  // Without entries the old body still goes and the header stays, which is how an emptied node
  // list is stored.
  EXPECT_EQ(replace_ini_section("[Piggyback]\nPIGGYBACK_1 = a\n", "Piggyback", {}), "[Piggyback]\n");
  // Backslashes become '/' before the double quote is escaped, so the one backslash left in the
  // result is the escape.
  EXPECT_EQ(quote_ini_value("a\\b\"c"), "\"a/b\\\"c\"");
}

// Whatever the save accepts reads back as saved (backslashes as '/'), from an empty file as
// from one written by hand, and a second save of what was read changes no value.
TEST(GuiSettingsRewriteTest, AcceptedValuesReadBackAsSaved) {
  // Parses nodes and settings from the same text, since the settings reader expects the node list
  // to be handed to it.
  const auto read_back = [](std::string_view text) {
    return gui_settings_from_text(text, parse_piggyback_nodes(text), "/s/settings.ini");
  };
  const char* const values[] = {"", " spaced  ", "it's", "a'b'c", "; not a comment", "# nor this",
                                "[GUI]", "k = v", "\\server\\share", "caf\xC3\xA9 \xE2\x80\x8F", "x;y#z"};
  // The second text has a key before any section, an empty section name, a lower-case header, a
  // single-quoted value and a repeated section, so the rewrite is also tried on untidy input.
  for (const std::string file : {"", "top = 1\n[]\n[paths]\nWALLET_PATH = 'old'\n[GUI]\n[GUI]\nIPFS_GATEWAY = x\n"}) {
    for (const char* value : values) {
      GuiSettingsView page = settings_page("/w/wallets");
      page.ipfs_gateway = value;
      page.auto_lock_timeout = value;
      page.clipboard_clear_timeout = value;
      page.address_book_path = value;
      page.saved_nodes = {value, "node:1"};
      auto written = apply_gui_settings(file, page);
      ASSERT_TRUE(written) << value << ": " << written.error();
      const GuiSettingsView after = read_back(*written);
      std::string slashed = value;
      // Builds the expected values: a save turns backslashes into '/', and paths and nodes are
      // trimmed as well, while the other texts keep their outer spaces.
      for (char& c : slashed) c = c == '\\' ? '/' : c;
      const std::string trimmed(trim_white_space(slashed));
      EXPECT_EQ(after.ipfs_gateway, slashed) << value;
      EXPECT_EQ(after.auto_lock_timeout, slashed) << value;
      EXPECT_EQ(after.clipboard_clear_timeout, slashed) << value;
      // A blank address book reads back as the default beside the wallet folder: "/w/wallets"
      // gives "/w/address_book".
      EXPECT_EQ(after.address_book_path, trimmed.empty() ? "/w/address_book" : trimmed) << value;
      EXPECT_EQ(after.saved_nodes.back(), "node:1") << value;
      // A blank first node is dropped by the save, which leaves "node:1" as the only one and
      // therefore the default.
      EXPECT_EQ(after.default_node, trimmed.empty() ? "node:1" : trimmed) << value;
      auto again = apply_gui_settings(*written, after);
      ASSERT_TRUE(again) << value;
      // Comparing the JSON forms covers every field they carry, so a value that drifted on a
      // second save would be caught even if it is not checked above.
      EXPECT_EQ(to_json(read_back(*again)), to_json(after)) << value;
    }
  }
  // Reading strips quotes at either end, so such values are refused rather than shortened.
  for (const char* bad : {"'", "'quoted'", "'lead", "trail'", "''"}) {
    GuiSettingsView page = settings_page("/w/wallets");
    page.clipboard_clear_timeout = bad;
    auto written = apply_gui_settings("", page);
    ASSERT_FALSE(written) << bad;
    EXPECT_EQ(written.error(), "Settings value for CLIPBOARD_CLEAR_TIMEOUT cannot begin or end with a single quote.");
  }
  GuiSettingsView node = settings_page("/w/wallets");
  // The node is trimmed before the check, so spaces around the quotes do not hide them. The error
  // names the key the node would have been stored under, which is numbered from 1.
  node.saved_nodes = {" 'host:1' "};
  EXPECT_EQ(apply_gui_settings("", node).error(), "Settings value for PIGGYBACK_1 cannot begin or end with a single quote.");
}

// The argument may be an object or an array. Unknown keys in an object are ignored, but each of
// the eleven has to be present with the right type; none is filled with a default.
TEST(GuiSettingsArgumentTest, TheSettingsArgumentNeedsAllElevenKeys) {
  const Json object = Json::parse(R"({"wallet_path":"w","unbroadcast_transactions_path":"u","address_book_path":"a",
      "default_node":"n","saved_nodes":["s"],"ipfs_gateway":"g","auto_load_trusted_nft_images":true,
      "auto_lock_timeout":"l","clipboard_clear_timeout":"c","require_key_before_signing":false,
      "settings_path":"p","extra":1})");
  auto view = gui_settings_view_from_json(object);
  ASSERT_TRUE(view.has_value()) << view.error();
  // Turning the view back into JSON must give the input without the unknown key, which shows that
  // each value landed in its own field.
  EXPECT_EQ(to_json(*view).dump(), [&] {
    Json expected = object;
    expected.erase("extra");
    return expected.dump();
  }());
  // The array form carries the same eleven values without names, so position alone decides which
  // field each one fills.
  Json array = Json::array();
  for (const auto& item : object.items()) {
    if (item.key() != "extra") array.push_back(item.value());
  }
  EXPECT_TRUE(gui_settings_view_from_json(array).has_value());

  Json missing = object;
  missing.erase("saved_nodes");
  EXPECT_EQ(gui_settings_view_from_json(missing).error(), "missing field `saved_nodes`");
  Json wrong = object;
  // The text "true" is not taken for a flag here, although the same word in the settings file is
  // read as one.
  wrong["require_key_before_signing"] = "true";
  EXPECT_EQ(gui_settings_view_from_json(wrong).error(), "invalid type: string \"true\", expected a boolean");
  EXPECT_EQ(gui_settings_view_from_json(Json::parse("[1,2]")).error(),
            "invalid length 2, expected struct GuiSettingsView with 11 elements");
}

}  // namespace
}  // namespace qv
