#include "platform/data_lock.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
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
#include "support/file_text.hpp"
#include "support/private_mount.hpp"
#include "support/temporary_folder.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;

using Reason = DataLockRefusal::Reason;

// What `take` answers, as one comparable text: "locked" or "<reason>|<text>".
std::string outcome(const std::vector<DataFolder>& folders) {
  auto lock = DataLock::take(folders);
  if (lock) return "locked";
  return std::string(lock.error().reason == Reason::already_open ? "already_open" : "cannot_lock") + "|" +
         lock.error().text;
}

std::string already_open(const fs::path& folder) {
  return "already_open|Quorvantelis Wallet is already open with the data in " + folder.string() + ".";
}

std::string cannot_lock(const fs::path& folder, const std::string& why) {
  return "cannot_lock|Unable to lock the wallet data in " + folder.string() + ": " + why + ".";
}

std::string cannot_lock(const fs::path& folder, int error) { return cannot_lock(folder, os_error_text(error)); }

// A process of its own that holds the lock of `folders` until it is killed.
class Holder {
 public:
  explicit Holder(const std::vector<DataFolder>& folders) {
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
  const std::vector<DataFolder> folders{settings, wallets};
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

// The closes of one file (by its inode, whatever name it is reached by) since the last look.
class CloseWatch {
 public:
  explicit CloseWatch(const fs::path& file) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) watching_ = ::inotify_add_watch(fd_, file.c_str(), IN_CLOSE) >= 0;
  }
  ~CloseWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool watching() const { return watching_; }
  // Whether a descriptor of the file was closed (inotify merges repeated events, so this
  // tells whether, not how often).
  bool closed() {
    bool any = false;
    alignas(inotify_event) char buffer[4096];
    while (::read(fd_, buffer, sizeof buffer) > 0) any = true;
    return any;
  }

 private:
  int fd_;
  bool watching_ = false;
};

// The descriptors of this process open on `file`.
int descriptors_of(const fs::path& file) {
  struct stat wanted {};
  if (::stat(file.c_str(), &wanted) != 0) return -1;
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    struct stat status {};
    if (::stat(entry.path().c_str(), &status) == 0 && status.st_dev == wanted.st_dev && status.st_ino == wanted.st_ino) {
      ++count;
    }
  }
  return count;
}

// Where flock is emulated by POSIX locks (NFS), closing any descriptor of the locked file drops
// the lock: a folder named twice must not make the lock file be opened and closed again, and
// a second descriptor of the file stays open while the lock holds.
TEST(DataLockTest, OneFolderUnderSeveralNamesIsLockedOnceAndItsLockFileNeverClosed) {
  testing::TemporaryFolder data("qv-data-lock");
  fs::create_directories(data / "home");
  fs::create_directory_symlink(data / "home", data / "link");
  const fs::path lock_file = data.write("home/" + std::string(kDataLockFileName), "");
  // A second folder whose lock file is the first one's under another name (a hard link).
  fs::create_directories(data / "other");
  fs::create_hard_link(lock_file, data / "other" / std::string(kDataLockFileName));
  struct Case {
    const char* name;
    std::vector<DataFolder> folders;
    int descriptors;
  };
  for (const Case& c : {
           // The settings file in the wallet root itself, the folder named through a link and with "/.".
           Case{"one folder, three names", {{data / "link", data / "link" / "settings.ini"}, data / "home", data / "home" / "."}, 1},
           Case{"one lock file in two folders", {data / "home", data / "other"}, 2},
       }) {
    CloseWatch watch(lock_file);
    ASSERT_TRUE(watch.watching());
    {
      auto lock = DataLock::take(c.folders);
      ASSERT_TRUE(lock) << c.name << ": " << lock.error().text;
      EXPECT_FALSE(watch.closed()) << c.name;
      EXPECT_EQ(descriptors_of(lock_file), c.descriptors) << c.name;
      // Refused in this process and in another.
      EXPECT_EQ(outcome({data / "home"}), already_open(data / "home")) << c.name;
      EXPECT_FALSE(Holder({data / "link"}).held()) << c.name;
      EXPECT_EQ(descriptors_of(lock_file), c.descriptors) << c.name;
    }
    EXPECT_EQ(descriptors_of(lock_file), 0) << c.name;
  }
}

TEST(DataLockTest, AFolderThatCannotBeLockedIsNamedWithItsReasonNeverAsOpen) {
  testing::TemporaryFolder data("qv-data-lock");
  const fs::path file = data.write("plain-file", "x");
  // A lock file that is a link is not followed (it could make the wallet create a file
  // anywhere), and the user is told what is wrong with it.
  fs::create_directories(data / "linked");
  fs::create_symlink(data / "elsewhere", data / "linked" / std::string(kDataLockFileName));
  fs::create_directories(data / "linked-to-file");
  fs::create_symlink(data / "plain-file", data / "linked-to-file" / std::string(kDataLockFileName));
  const std::string link = "its lock file .quorvantelis-wallet.lock is a symbolic link";
  struct Case {
    const char* name;
    fs::path folder;
    std::string why;
  };
  for (const Case& c : {Case{"a file where the folder should be", file, os_error_text(ENOTDIR)},
                        Case{"a folder under a file", file / "below", os_error_text(ENOTDIR)},
                        Case{"a lock file linked to nothing", data / "linked", link},
                        Case{"a lock file linked to a file", data / "linked-to-file", link}}) {
    EXPECT_EQ(outcome({c.folder}), cannot_lock(c.folder, c.why)) << c.name;
  }
  EXPECT_FALSE(fs::exists(data / "elsewhere"));
  EXPECT_EQ(testing::read_file_text(file), "x");
}

// A folder the user may not write in holds no lock file of the wallet's, yet its data can be
// read: the folder itself carries the lock, and a second process is still refused. A lock file
// the user may not open in a folder the user may write is refused as before.
TEST(DataLockTest, AFolderTheUserMayNotWriteIsLockedThroughItself) {
  testing::TemporaryFolder data("qv-data-lock");
  const fs::path closed = data / "closed";
  fs::create_directories(closed);
  const fs::path foreign = data / "foreign-lock-file";
  fs::create_directories(foreign);
  const fs::path foreign_lock = data.write("foreign-lock-file/" + std::string(kDataLockFileName), "");
  fs::permissions(foreign_lock, fs::perms::none);
  fs::permissions(foreign, fs::perms::all);
  // As root, the locks are tried by a child that became nobody.
  const std::string answers = in_child([&] {
    if (::geteuid() == 0) {
      ::chmod(data.path().c_str(), 0755);
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) return std::string("skip");
    } else {
      ::chmod(closed.c_str(), 0555);
    }
    std::string seen = outcome({closed});
    {
      Holder holder({closed});
      seen += "\n" + std::string(holder.held() ? "held" : "not held") + "\n" + outcome({closed});
    }
    return seen + "\n" + outcome({foreign});
  });
  if (answers == "skip") GTEST_SKIP() << "cannot become another user here";
  EXPECT_EQ(answers, "locked\nheld\n" + already_open(closed) + "\n" + cannot_lock(foreign, EACCES));
  EXPECT_FALSE(fs::exists(closed / std::string(kDataLockFileName)));
}

// In a read-only mount: the settings folder is locked through its settings file, another
// folder through itself, and a lock file already there through that file, which a writable view
// of the same folder also meets. A folder with nothing in it to lock holds nothing; one that
// cannot even be made is refused.
TEST(DataLockTest, AReadOnlyFolderIsLockedThroughWhatIsInIt) {
  testing::TemporaryFolder data("qv-data-lock");
  const fs::path writable = data / "writable";
  const fs::path ro = data / "read-only";
  fs::create_directories(writable);
  fs::create_directories(ro);
  const std::string answers = in_child([&]() -> std::string {
    std::string why;
    if (!testing::mount_private_tmpfs(writable, 1 << 20, why)) return "skip";
    fs::create_directories(writable / "settings");
    std::ofstream(writable / "settings" / "settings.ini") << "[Paths]\n";
    fs::create_directories(writable / "root");
    fs::create_directories(writable / "shared");
    std::ofstream(writable / "shared" / std::string(kDataLockFileName));
    fs::create_directories(writable / "empty");
    // The same files seen read-only through a second mount.
    if (::mount(writable.c_str(), ro.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, ro.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      return "skip";
    }
    const DataFolder settings(ro / "settings", ro / "settings" / "settings.ini");
    const DataFolder empty(ro / "empty", ro / "empty" / "settings.ini");
    std::string seen;
    for (const DataFolder& folder : {settings, DataFolder(ro / "root")}) {
      Holder holder({folder});
      seen += std::string(holder.held() ? "held" : "not held") + "|" + outcome({folder}) + "\n";
    }
    {
      auto shared = DataLock::take({ro / "shared"});
      seen += std::string(shared ? "held" : "not held") + "|" + outcome({writable / "shared"}) + "\n";
    }
    {
      auto nothing = DataLock::take({empty});
      seen += std::string(nothing ? "held" : "not held") + "|" + outcome({empty}) + "\n";
    }
    return seen + outcome({ro / "missing"});
  });
  if (answers == "skip") GTEST_SKIP() << testing::kNoPrivateMountReason;
  EXPECT_EQ(answers, "held|" + already_open(ro / "settings") + "\n" +  //
                         "held|" + already_open(ro / "root") + "\n" +    //
                         "held|" + already_open(writable / "shared") + "\n" +
                         "held|locked\n" +  //
                         cannot_lock(ro / "missing", EROFS));
}

}  // namespace
}  // namespace qv
