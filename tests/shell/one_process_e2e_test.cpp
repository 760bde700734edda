// One wallet process per data folder, seen as a user sees it: a second start on the same
// HOME and settings opens no second window, says the wallet is already open (standard error,
// exit status 1, and a dialog where there is a display) and ends once the dialog is closed;
// the first window goes on answering. A wallet on other data runs beside it, and once the
// first is killed with SIGKILL a new start on its data works at once and clears what the
// killed one's saves left (deep in the wallets' folders once the window is up), never what a
// live writer holds. A settings folder the user cannot write starts the wallet too.
#include <fcntl.h>
#include <gdk/gdkkeysyms.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>

#include <algorithm>
#include <optional>
#include <thread>

#include "common/atomic_file.hpp"
#include "page_window.hpp"
#include "platform/data_lock.hpp"
#include "support/file_text.hpp"
#include "support/test_time.hpp"
#include "x_display.hpp"

namespace qv {
namespace {

constexpr const char* kWalletWindow = "Quorvantelis Wallet";
constexpr const char* kDialogWindow = "Quorvantelis Wallet is already open";

// A wallet started as a user starts it (no driver), its standard error kept in a file.
class PlainStart {
 public:
  PlainStart(const std::vector<std::string>& environment, const fs::path& error_file,
             const fs::path& program = QV_WALLET_EXECUTABLE)
      : error_file_(error_file) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_ = testing::spawn({program.string()}, testing::environment_with(environment), &actions);
    posix_spawn_file_actions_destroy(&actions);
  }
  ~PlainStart() {
    if (pid_ > 0) testing::end_process(pid_);
  }
  bool started() const { return pid_ > 0; }
  // The exit status once the process has ended by itself within `limit`; none while it runs.
  std::optional<int> exit_status(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + testing::scaled(limit);
    do {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < until);
    return std::nullopt;
  }
  std::string error_text() const { return read_text(error_file_); }

 private:
  pid_t pid_ = -1;
  fs::path error_file_;
};

class OneProcessTest : public PageTest {
 protected:
  std::string already_open_line() const {
    return "Quorvantelis Wallet is already open with the data in " + home_.string() + ".\n";
  }
  std::vector<std::string> same_data(const std::string& display) const {
    return {"DISPLAY=" + display, "HOME=" + home_.string(), "SETTINGS_PATH=" + settings_.string(),
            "GDK_CORE_DEVICE_EVENTS=1", "ASAN_OPTIONS=detect_leaks=0"};
  }
  bool answers(testing::WebDriverSession& session) {
    auto status = session.execute_async(kInvoke, Json::array({"get_app_status", Json::object()}));
    return status && status->is_object() && !status->contains("error");
  }
};

long count(const std::vector<std::string>& names, const std::string& name) {
  return std::count(names.begin(), names.end(), name);
}

TEST_F(OneProcessTest, ASecondStartOnTheSameDataOpensNoWindowAndSaysTheWalletIsOpen) {
  auto opened = testing::XDisplayView::open(session_->display_name());
  ASSERT_TRUE(opened) << opened.error();
  std::unique_ptr<testing::XDisplayView> screen = std::move(*opened);
  ASSERT_EQ(count(screen->window_names(), kWalletWindow), 1);

  // Without a display the sentence on standard error is all there is, and the process ends
  // by itself. Sharing either the settings' folder or the wallets' folder is sharing the data;
  // the sentence names the folder in use.
  const fs::path other_settings = home_ / "other" / "settings.ini";
  testing::write_file_text(other_settings, read_text(settings_));
  const fs::path other_home = home_ / "other-home";
  fs::create_directories(other_home);
  struct Case {
    const char* name;
    std::vector<std::string> environment;
    fs::path folder_in_use;
  };
  const auto without_display = [](const fs::path& home, const fs::path& settings) {
    return std::vector<std::string>{"DISPLAY=", "HOME=" + home.string(), "SETTINGS_PATH=" + settings.string(),
                                    "ASAN_OPTIONS=detect_leaks=0"};
  };
  for (const Case& c : {Case{"the same data", without_display(home_, settings_), home_},
                        Case{"the same HOME, other settings", without_display(home_, other_settings), home_ / "gui-wallets"},
                        Case{"the same settings, another HOME", without_display(other_home, settings_), home_}}) {
    PlainStart second(c.environment, home_ / "second-without-display.err");
    ASSERT_TRUE(second.started());
    EXPECT_EQ(second.exit_status(30s), 1) << c.name;
    EXPECT_EQ(second.error_text(),
              "Quorvantelis Wallet is already open with the data in " + c.folder_in_use.string() + ".\n")
        << c.name;
  }
  EXPECT_FALSE(fs::exists(other_home / "gui-wallets")) << "the refused process wrote into its HOME";

  // On the first window's display: the dialog, and no second wallet window.
  PlainStart second(same_data(session_->display_name()), home_ / "second.err");
  ASSERT_TRUE(second.started());
  const auto until = std::chrono::steady_clock::now() + testing::scaled(std::chrono::milliseconds(30s));
  while (count(screen->window_names(), kDialogWindow) == 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(100ms);
  }
  const std::vector<std::string> names = screen->window_names();
  ASSERT_EQ(count(names, kDialogWindow), 1) << second.error_text();
  EXPECT_EQ(count(names, kWalletWindow), 1);
  EXPECT_EQ(second.error_text(), already_open_line());
  // The dialog waits for the user: the process has not ended on its own.
  EXPECT_EQ(second.exit_status(0ms), std::nullopt);
  const Status saved = screen->save_screen(fs::current_path() / "artifacts" / "already_open_dialog.png");
  if (!saved) std::cerr << "screenshot already_open_dialog.png not taken: " << saved.error() << "\n";
  ASSERT_TRUE(screen->key(kDialogWindow, GDK_KEY_Return));
  EXPECT_EQ(second.exit_status(30s), 1);
  EXPECT_EQ(count(screen->window_names(), kWalletWindow), 1);
  EXPECT_EQ(count(screen->window_names(), kDialogWindow), 0);
  screen.reset();

  // The first window goes on working.
  EXPECT_TRUE(answers(*session_));
}

TEST_F(OneProcessTest, OtherDataRunsBesideItAndAKilledWalletLeavesNoLock) {
  // Another HOME with its own settings, as each window test has.
  const fs::path other_home = home_.string() + "-other";
  fs::remove_all(other_home);
  fs::create_directories(other_home);
  testing::write_file_text(other_home / "settings.ini", read_text(settings_));
  ::setenv("SETTINGS_PATH", (other_home / "settings.ini").c_str(), 1);
  auto other = testing::WebDriverSession::start(executable(), other_home);
  ::setenv("SETTINGS_PATH", settings_.c_str(), 1);
  ASSERT_TRUE(other) << other.error();
  std::unique_ptr<testing::WebDriverSession> other_session(*other);
  EXPECT_TRUE(answers(*session_));
  EXPECT_TRUE(answers(*other_session));
  other_session.reset();
  fs::remove_all(other_home);

  // SIGKILL: the process never gets to release anything; the kernel drops its lock.
  const pid_t first = session_->browser_pid();
  ASSERT_GT(first, 0);
  ASSERT_EQ(::kill(first, SIGKILL), 0);
  session_.reset();  // waits until the killed process has ended

  // What saves cut short by the kill would have left: the writer's temporaries beside the
  // settings, in the wallet root, and in a wallet's stores down to an NFT cache entry. The next
  // start removes them, and only them: those in the data folders and the wallet folder before
  // the window is up, the deeper ones while it is (the walk of every cache entry does not hold
  // the window back). A temporary that a writer holds locked (here another process, this test)
  // stays, deep or not.
  const std::string leftover = temporary_file_name_prefix("settings.ini") + "kill01";
  const fs::path wallets = home_ / "gui-wallets" / "mainnet";
  const fs::path cache = wallets / (std::string(44, 'a') + "_nfts");
  const fs::path entry = cache / "entry";
  fs::create_directories(entry);
  const std::vector<fs::path> gone{home_ / leftover, home_ / "gui-wallets" / leftover, wallets / leftover};
  const fs::path deep = entry / leftover;
  for (const fs::path& file : gone) testing::write_file_text(file, "half");
  testing::write_file_text(deep, "half");
  const fs::path look_alike = home_ / (leftover + ".json");
  testing::write_file_text(look_alike, "kept");
  const fs::path link = wallets / (temporary_file_name_prefix("a.json") + "link01");
  fs::create_symlink(look_alike, link);
  // Held in the cache folder, which the walk lists before it enters the entries below it (so it
  // has been looked at once the stale one in the entry is gone), beside that one, and in the
  // wallet folder.
  const std::vector<fs::path> held{cache / (temporary_file_name_prefix("record.json") + "held01"),
                                   entry / (temporary_file_name_prefix("record.json") + "held02"),
                                   wallets / (temporary_file_name_prefix("w.wallet") + "held03")};
  std::vector<int> locks;
  for (const fs::path& file : held) {
    testing::write_file_text(file, "being written");
    locks.push_back(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(locks.back(), 0) << file;
    ASSERT_EQ(::flock(locks.back(), LOCK_EX | LOCK_NB), 0) << file;
  }
  auto third = testing::WebDriverSession::start(executable(), home_);
  ASSERT_TRUE(third) << third.error();
  session_.reset(*third);
  EXPECT_TRUE(answers(*session_));
  for (const fs::path& file : gone) EXPECT_FALSE(fs::exists(file)) << file;
  const auto until = std::chrono::steady_clock::now() + testing::scaled(std::chrono::milliseconds(60s));
  while (fs::exists(deep) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(fs::exists(deep)) << "the stale temporary in the NFT cache entry is still there";
  EXPECT_TRUE(answers(*session_));
  for (const fs::path& file : held) EXPECT_EQ(read_text(file), "being written") << file;
  for (const int fd : locks) ::close(fd);
  EXPECT_EQ(read_text(look_alike), "kept");
  EXPECT_TRUE(fs::is_symlink(link));
}

// A script that runs `command` in a mount namespace of its own where `folder` (its "$0") is
// read-only, as a settings file beside an installed program is for its user. Each step execs
// the next, so the last program keeps the script's process.
fs::path read_only_script(const fs::path& script, const fs::path& folder, const std::string& command,
                          const std::string& arguments) {
  testing::write_file_text(script, std::string("#!/bin/sh\nexec unshare ") + (::geteuid() == 0 ? "-m" : "-r -m") +
                                       " --propagation private sh -c 'mount --bind \"$0\" \"$0\" && "
                                       "mount -o remount,bind,ro \"$0\" \"$0\" && " +
                                       command + "' '" + folder.string() + "' " + arguments + "\n");
  fs::permissions(script, fs::perms::owner_all);
  return script;
}

// Whether such a mount works here: a program in it fails to write into the folder.
bool read_only_mount_works(const fs::path& home, const fs::path& folder) {
  const fs::path probe = read_only_script(home / "read-only-probe.sh", folder, "! touch \"$0/probe\"", "2>/dev/null");
  const pid_t pid = testing::spawn({probe.string()}, testing::environment_with({}));
  int status = 0;
  const bool worked = pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return worked && !fs::exists(folder / "probe");
}

// A settings folder the user cannot write no longer stops the start: the wallet answers the
// page, only a save of the settings fails, with its reason, and a second start on the same
// settings is still refused (the settings file carries the lock).
TEST_F(OneProcessTest, AReadOnlySettingsFolderStartsTheWalletAndOnlyASaveFails) {
  const fs::path folder = home_ / "installed";
  fs::create_directories(folder);
  const fs::path settings = folder / "settings.ini";
  testing::write_file_text(settings, read_text(settings_));
  if (!read_only_mount_works(home_, folder)) GTEST_SKIP() << "no private mount namespace for a read-only folder here";
  const fs::path wrapper = read_only_script(home_ / "read-only-settings.sh", folder, "exec \"$@\"",
                                            "'" + std::string(QV_WALLET_EXECUTABLE) + "' \"$@\"");
  const fs::path own_home = home_ / "read-only-home";
  fs::create_directories(own_home);

  ::setenv("SETTINGS_PATH", settings.c_str(), 1);
  auto started = testing::WebDriverSession::start(wrapper, own_home);
  ::setenv("SETTINGS_PATH", settings_.c_str(), 1);
  ASSERT_TRUE(started) << started.error();
  std::unique_ptr<testing::WebDriverSession> session(*started);
  ASSERT_TRUE(answers(*session));
  auto read = session->execute_async(kInvoke, Json::array({"read_gui_settings", Json::object()}));
  ASSERT_TRUE(read && read->is_object() && !read->contains("error")) << (read ? read->dump() : read.error());
  auto saved = session->execute_async(R"JS(
    const done = arguments[arguments.length - 1];
    window.__QV__.core.invoke('save_gui_settings', { settings: arguments[0] }).then(() => done('saved'), (error) => done(String(error)));
  )JS",
                                       Json::array({*read}));
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(*saved, "Unable to write GUI settings.ini: Read-only file system (os error 30)");
  EXPECT_EQ(read_text(settings), read_text(settings_));
  EXPECT_FALSE(fs::exists(folder / std::string(kDataLockFileName)));

  // Another HOME, the same settings: refused, naming the settings' folder.
  const fs::path other_home = home_ / "other-home";
  fs::create_directories(other_home);
  PlainStart second({"DISPLAY=", "HOME=" + other_home.string(), "SETTINGS_PATH=" + settings.string(),
                     "ASAN_OPTIONS=detect_leaks=0"},
                    home_ / "second-read-only.err", wrapper);
  ASSERT_TRUE(second.started());
  EXPECT_EQ(second.exit_status(30s), 1);
  EXPECT_EQ(second.error_text(), "Quorvantelis Wallet is already open with the data in " + folder.string() + ".\n");
  EXPECT_TRUE(answers(*session));
}

}  // namespace
}  // namespace qv
