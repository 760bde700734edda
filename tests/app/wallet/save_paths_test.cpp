// Where each save command writes the path its dialog answered: the key text, the key image
// and the history export share one rule (common/save_target.hpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/base64.hpp"
#include "config/settings_location.hpp"
#include "support/file_text.hpp"
#include "support/stub_programs.hpp"
#include "support/temporary_folder.hpp"
#include "wallet_app/commands_network_cache/history_export.hpp"
#include "wallet_app/commands_wallet/wallet_commands.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::read_file_text;
using testing::ScopedEnvironment;
using testing::StubPrograms;
using testing::TemporaryFolder;
using testing::write_file_text;

// One row for each save command: how to run it and what its outcome must be. The tests loop over
// the rows, so a new save command joins every check by adding a row in SetUp.
struct BackupKind {
  const char* name;
  const char* extension;
  const char* failure_prefix;
  // The outer Result carries a refusal, and the optional inside it holds the path that was
  // written.
  std::function<Result<std::optional<std::string>>()> save;
  std::string bytes;  // what the saved file holds
};

// A wallet in a temporary HOME, a folder to save into, and a zenity stub that answers the
// path in `answer`.
class SavePaths : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file_text(home_ / "settings.ini", "[Paths]\n[GUI]\n");
    set_settings_path(home_ / "settings.ini");
    // The stub reads the answer file on each run, so a test changes what the dialog answers by
    // rewriting that file, without a new stub. "read -r" keeps backslashes as they are, and the
    // quotes around $chosen keep blanks inside a name.
    stubs_.add("zenity", "read -r chosen < '" + answer().string() + "'\necho \"$chosen\"");
    ASSERT_TRUE(create_wallet(state_, "testnet", "Savings", wallet_key()));
    // Needs the wallet created just above: the image is taken from the active wallet, and its
    // decoded bytes are what the saved PNG must begin with.
    const std::string image = *active_wallet(state_).value()->private_key_image;
    const auto png = *base64_decode(image);
    kinds_ = {
        BackupKind{"key text", "txt", "Unable to save private key backup: ",
                   [this] { return backup_active_wallet_private_key(state_, wallet_key()); },
                   "Quorvantelis Wallet Private Key Backup\n"},
        BackupKind{"key image", "png", "Unable to save wallet image backup: ",
                   [this] { return backup_active_wallet_image(state_); }, std::string(png.begin(), png.end())},
        BackupKind{"history CSV", "csv", "Unable to save history export: ",
                   [] { return save_history_export("a-history.csv", "csv", "id,type\n"); }, "id,type\n"},
    };
  }

  static SecretString wallet_key() { return SecretString(std::string_view("wallet key")); }
  fs::path answer() const { return stubs_.folder() / "answer"; }
  // Every name in the save folder, folders marked with a trailing "/".
  std::set<std::string> saved_names() const {
    // The walk is recursive so that a file wrongly made inside a folder, such as "afolder/.txt",
    // is seen as well.
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(saved_.path())) {
      names.insert(fs::relative(entry.path(), saved_.path()).string() + (entry.is_directory() ? "/" : ""));
    }
    return names;
  }

  // Members are built in the order they are declared, so home_ has to stay above home_variable_,
  // which reads its path.
  TemporaryFolder home_{"qv-save-home"};
  ScopedEnvironment home_variable_{"HOME", home_.path().string()};
  // A display must be named for the dialog stub to be used: without one the pickers report that no
  // dialog program can be found.
  ScopedEnvironment display_{"DISPLAY", ":99"};
  ScopedEnvironment desktop_{"XDG_CURRENT_DESKTOP", std::nullopt};
  StubPrograms stubs_;
  TemporaryFolder saved_{"qv-save-into"};
  WalletState state_;
  std::vector<BackupKind> kinds_;
};

TEST_F(SavePaths, TheFileWrittenIsTheOneTheAnswerNamesOrTheAnswerIsRefused) {
  const std::string folder = saved_.path().string();
  // "name.txt" stays as it is for the image and the CSV too, so an extension already present is
  // not replaced. The dot that starts ".hidden" does not count as one. "not yet/" is refused for
  // its trailing slash alone, since no such folder exists, and "afolder" because the folder does.
  // Trailing slashes are dropped from the message, except for "/" itself.
  const struct {
    std::string chosen;
    std::string written;  // relative to the save folder, "<ext>" for the kind's extension
    std::string refusal;  // "" when the file is written
  } cases[] = {
      {folder + "/name", "name.<ext>", ""},
      {folder + "/name.txt", "name.txt", ""},
      {folder + "/my key backup", "my key backup.<ext>", ""},
      {folder + "/.hidden", ".hidden.<ext>", ""},
      {folder + "/afolder/", "", folder + "/afolder names a folder, not a file."},
      {folder + "/afolder//", "", folder + "/afolder names a folder, not a file."},
      {folder + "/afolder", "", folder + "/afolder names a folder, not a file."},
      {folder + "/afolder/.", "", folder + "/afolder/. names a folder, not a file."},
      {folder + "/afolder/..", "", folder + "/afolder/.. names a folder, not a file."},
      {folder + "/not yet/", "", folder + "/not yet names a folder, not a file."},
      {"/", "", "/ names a folder, not a file."},
  };
  for (const BackupKind& kind : kinds_) {
    for (const auto& c : cases) {
      // Each case starts from a folder holding only "afolder". Without this, the file of one case
      // would appear in the name set of the next.
      fs::remove_all(saved_.path());
      fs::create_directories(saved_ / "afolder");
      write_file_text(answer(), c.chosen + "\n");
      const auto saved = kind.save();
      std::string written = c.written;
      // "<ext>" is 5 characters long: "name.<ext>" has 10, so positions 5 to 9 are replaced and
      // "name.txt" results for the key text.
      if (written.ends_with("<ext>")) written.replace(written.size() - 5, 5, kind.extension);
      if (c.refusal.empty()) {
        ASSERT_TRUE(saved) << kind.name << ", " << c.chosen << ": " << saved.error();
        EXPECT_EQ(saved->value(), (saved_ / written).string()) << kind.name << ", " << c.chosen;
        EXPECT_TRUE(read_file_text(saved_ / written).starts_with(kind.bytes)) << kind.name << ", " << c.chosen;
        // Comparing the whole set also shows that no temporary file stays behind.
        EXPECT_EQ(saved_names(), (std::set<std::string>{"afolder/", written})) << kind.name << ", " << c.chosen;
      } else {
        ASSERT_FALSE(saved) << kind.name << ", " << c.chosen;
        EXPECT_EQ(saved.error(), kind.failure_prefix + c.refusal) << kind.name;
        // A refusal must not create the folder it names either, so "not yet/" may not appear here.
        EXPECT_EQ(saved_names(), std::set<std::string>{"afolder/"}) << kind.name << ", " << c.chosen;
      }
    }
  }
}

// The dialog asked before replacing the file it answered; nobody was asked about the name an
// added extension makes.
TEST_F(SavePaths, OnlyTheAnsweredFileIsReplaced) {
  for (const BackupKind& kind : kinds_) {
    // For the key text this gives "kept.txt". The first answer is "kept", which turns into that
    // same name only once the extension is added, so the save is refused.
    const std::string named = std::string("kept.") + kind.extension;
    write_file_text(saved_ / named, "earlier backup");
    write_file_text(answer(), (saved_ / "kept").string() + "\n");
    EXPECT_EQ(kind.save().error(), kind.failure_prefix + (saved_ / named).string() + " already exists") << kind.name;
    // (EXPECT_TRUE: a mismatch would print the whole backup, key included.)
    EXPECT_TRUE(read_file_text(saved_ / named) == "earlier backup") << kind.name;

    write_file_text(answer(), (saved_ / named).string() + "\n");
    // This time the dialog answered the full name itself, so the same existing file is replaced.
    const auto replaced = kind.save();
    ASSERT_TRUE(replaced) << kind.name << ": " << replaced.error();
    EXPECT_TRUE(read_file_text(saved_ / named).starts_with(kind.bytes)) << kind.name;
  }
}

}  // namespace
}  // namespace qv
