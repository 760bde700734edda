#include "platform/data_lock.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "common/os_error.hpp"
#include "support/temporary_folder.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;

using Reason = DataLockRefusal::Reason;

// What `take` answers, as one comparable text: "locked" or "<reason>|<text>".
std::string outcome(const std::vector<fs::path>& folders) {
  auto lock = DataLock::take(folders);
  if (lock) return "locked";
  return std::string(lock.error().reason == Reason::already_open ? "already_open" : "cannot_lock") + "|" +
         lock.error().text;
}

std::string already_open(const fs::path& folder) {
  return "already_open|Quorvantelis Wallet is already open with the data in " + folder.string() + ".";
}

std::string cannot_lock(const fs::path& folder, int error) {
  return "cannot_lock|Unable to lock the wallet data in " + folder.string() + ": " + os_error_text(error) + ".";
}

// A process of its own that holds the lock of `folders` until it is killed.
class Holder {
 public:
  explicit Holder(const std::vector<fs::path>& folders) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      auto lock = DataLock::take(folders);
      const char answer = lock ? 'y' : 'n';
      (void)!::write(ready[1], &answer, 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char answer = 0;
    held_ = pid_ > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
  }
  ~Holder() { kill(); }
  bool held() const { return held_; }
  // SIGKILL, then reaped: the holder never gets to release anything itself.
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};

// Runs `body` in a child process and answers what it answered ("" when the child failed).
std::string in_child(const std::function<std::string()>& body) {
  int channel[2];
  if (::pipe(channel) != 0) return "";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(channel[0]);
    const std::string answer = body();
    (void)!::write(channel[1], answer.data(), answer.size());
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string answer;
  char buffer[512];
  for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
  ::close(channel[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return answer;
}

TEST(DataLockTest, AnotherProcessIsRefusedUntilTheHolderIsKilled) {
  testing::TemporaryFolder data("qv-data-lock");
  const fs::path settings = data.path();
  const fs::path wallets = data / "gui-wallets";  // missing: the lock creates it
  const std::vector<fs::path> folders{settings, wallets};
  Holder holder(folders);
  ASSERT_TRUE(holder.held());
  EXPECT_EQ(fs::status(wallets).permissions() & fs::perms::all, fs::perms::owner_all);
  const auto lock_file = fs::status(settings / kDataLockFileName);
  EXPECT_EQ(lock_file.permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  // Each of the folders on its own is refused too, and named.
  EXPECT_EQ(outcome(folders), already_open(settings));
  EXPECT_EQ(outcome({wallets}), already_open(wallets));

  // No stale lock: the kernel dropped it with the killed process, and the lock file is the
  // same file, left in place.
  struct stat before {};
  ASSERT_EQ(::stat((wallets / kDataLockFileName).c_str(), &before), 0);
  holder.kill();
  auto lock = DataLock::take(folders);
  ASSERT_TRUE(lock) << lock.error().text;
  struct stat after {};
  ASSERT_EQ(::stat((wallets / kDataLockFileName).c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);

  // Held by this process now: a second holder elsewhere fails to start.
  EXPECT_FALSE(Holder(folders).held());
}

TEST(DataLockTest, ALockEndsWithItsValueAndARefusalLeavesNothingLocked) {
  testing::TemporaryFolder data("qv-data-lock");
  const fs::path first = data / "settings";
  const fs::path second = data / "wallets";
  {
    auto lock = DataLock::take({first, second});
    ASSERT_TRUE(lock);
    // Within one process as well: a second lock on the same data is refused.
    EXPECT_EQ(outcome({second}), already_open(second));
    DataLock moved = std::move(*lock);
    EXPECT_EQ(outcome({first}), already_open(first));
  }
  EXPECT_EQ(outcome({first, second}), "locked");

  // The second folder is held elsewhere: the first one, locked on the way, is let go again.
  Holder holder({second});
  ASSERT_TRUE(holder.held());
  EXPECT_EQ(outcome({first, second}), already_open(second));
  EXPECT_TRUE(Holder({first}).held());
}

TEST(DataLockTest, OneFolderUnderTwoNamesIsLockedOnce) {
  testing::TemporaryFolder data("qv-data-lock");
  fs::create_directories(data / "home");
  fs::create_directory_symlink(data / "home", data / "link");
  // The settings file in the wallet root itself, the folder named through a link and with "/.".
  auto lock = DataLock::take({data / "link", data / "home", data / "home" / "."});
  ASSERT_TRUE(lock) << lock.error().text;
  EXPECT_EQ(outcome({data / "home"}), already_open(data / "home"));
}

TEST(DataLockTest, AFolderThatCannotBeLockedIsNamedWithItsReasonNeverAsOpen) {
  testing::TemporaryFolder data("qv-data-lock");
  const fs::path file = data.write("plain-file", "x");
  // A lock file that is a link is not followed (it could make the wallet create a file
  // anywhere).
  fs::create_directories(data / "linked");
  fs::create_symlink(data / "elsewhere", data / "linked" / std::string(kDataLockFileName));
  struct Case {
    const char* name;
    fs::path folder;
    int error;
  };
  for (const Case& c : {Case{"a file where the folder should be", file, ENOTDIR},
                        Case{"a folder under a file", file / "below", ENOTDIR},
                        Case{"a linked lock file", data / "linked", ELOOP}}) {
    EXPECT_EQ(outcome({c.folder}), cannot_lock(c.folder, c.error)) << c.name;
  }
  EXPECT_FALSE(fs::exists(data / "elsewhere"));

  // A folder the user may not write: as root, the lock is tried by a child that became nobody.
  const fs::path closed = data / "closed";
  fs::create_directories(closed);
  const std::string refused = in_child([&] {
    if (::geteuid() == 0) {
      ::chmod(data.path().c_str(), 0755);
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) return std::string("skip");
    } else {
      ::chmod(closed.c_str(), 0555);
    }
    return outcome({closed});
  });
  EXPECT_EQ(refused, cannot_lock(closed, EACCES));
}

TEST(DataLockTest, AReadOnlyFileSystemIsNamedAsSuch) {
  testing::TemporaryFolder data("qv-data-lock");
  const fs::path mounted = data / "read-only";
  fs::create_directories(mounted);
  // A read-only tmpfs in a mount namespace of the child's own (a user namespace first where
  // the test does not run as root).
  const std::string answer = in_child([&]() -> std::string {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(uid == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0) return "skip";
    if (uid != 0) {
      std::ofstream("/proc/self/setgroups") << "deny";
      std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
      std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "skip";
    if (::mount("tmpfs", mounted.c_str(), "tmpfs", MS_RDONLY, nullptr) != 0) return "skip";
    return outcome({mounted});
  });
  if (answer == "skip") GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(answer, cannot_lock(mounted, EROFS));
}

}  // namespace
}  // namespace qv
