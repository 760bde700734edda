#include "platform/data_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "common/os_error.hpp"
#include "common/private_folder.hpp"

namespace qv {

namespace {

using Identity = std::pair<dev_t, ino_t>;

std::filesystem::path shown_folder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(folder, error);
  return error ? folder : absolute.lexically_normal();
}

DataLockRefusal cannot_lock(const std::filesystem::path& folder, std::string_view why) {
  const std::filesystem::path shown = shown_folder(folder);
  return DataLockRefusal{DataLockRefusal::Reason::cannot_lock, shown,
                         "Unable to lock the wallet data in " + shown.string() + ": " + std::string(why) + "."};
}

DataLockRefusal cannot_lock(const std::filesystem::path& folder, int error_number) {
  return cannot_lock(folder, os_error_text(error_number));
}

DataLockRefusal lock_file_is_link(const std::filesystem::path& folder) {
  return cannot_lock(folder, "its lock file " + std::string(kDataLockFileName) + " is a symbolic link");
}

DataLockRefusal already_open(const std::filesystem::path& folder) {
  const std::filesystem::path shown = shown_folder(folder);
  return DataLockRefusal{DataLockRefusal::Reason::already_open, shown,
                         "Quorvantelis Wallet is already open with the data in " + shown.string() + "."};
}

int open_retrying(const std::filesystem::path& path, int flags, mode_t mode = 0) {
  int descriptor = -1;
  do {
    descriptor = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

// Whether creating the lock file failed because this user cannot write in the folder at all,
// rather than because of the lock file (a file of another user, a folder in its place).
bool folder_not_writable(int error, const std::filesystem::path& folder) {
  if (error == EROFS) return true;
  return (error == EACCES || error == EPERM) && ::access(folder.c_str(), W_OK | X_OK) != 0;
}

bool is_link(const std::filesystem::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// `path` opened for reading only to carry a lock, when it is a regular file or a folder (never
// a FIFO, which could hold the start); -1 with errno set otherwise (ENOENT for anything else).
int open_to_carry_lock(const std::filesystem::path& path, int extra_flags) {
  const int descriptor = open_retrying(path, O_RDONLY | O_NONBLOCK | extra_flags);
  if (descriptor < 0) return -1;
  struct stat status {};
  if (::fstat(descriptor, &status) == 0 && (S_ISREG(status.st_mode) || S_ISDIR(status.st_mode))) return descriptor;
  ::close(descriptor);
  errno = ENOENT;
  return -1;
}

}  // namespace

tl::expected<DataLock, DataLockRefusal> DataLock::take(const std::vector<DataFolder>& folders) {
  DataLock lock;
  std::vector<Identity> folders_met;
  std::vector<Identity> files_locked;
  for (const DataFolder& entry : folders) {
    const std::filesystem::path& folder = entry.folder;
    if (auto created = create_private_folders(folder); !created) return tl::unexpected(cannot_lock(folder, created.error()));
    // A folder met before (under another name, through a link) is already locked; its lock
    // file is not opened a second time, so no second descriptor of it is ever closed.
    struct stat folder_status {};
    if (::stat(folder.c_str(), &folder_status) != 0) return tl::unexpected(cannot_lock(folder, errno));
    const Identity folder_identity{folder_status.st_dev, folder_status.st_ino};
    if (std::find(folders_met.begin(), folders_met.end(), folder_identity) != folders_met.end()) continue;
    folders_met.push_back(folder_identity);

    const std::filesystem::path file = folder / kDataLockFileName;
    // No link is followed: a link planted as the lock file could make the wallet create a
    // file elsewhere.
    int descriptor = open_retrying(file, O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
    const bool opened_for_reading = descriptor < 0;
    if (descriptor < 0) {
      const int error = errno;
      if (error == ELOOP && is_link(file)) return tl::unexpected(lock_file_is_link(folder));
      if (!folder_not_writable(error, folder)) return tl::unexpected(cannot_lock(folder, error));
      descriptor = open_to_carry_lock(file, O_NOFOLLOW);
      if (descriptor < 0) {
        // The carrier is named by the user (the settings file), so a link to it is followed.
        descriptor = open_to_carry_lock(entry.carrier.empty() ? folder : entry.carrier, 0);
        if (descriptor < 0 && errno == ENOENT) continue;
        if (descriptor < 0) return tl::unexpected(cannot_lock(folder, errno));
      }
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
      const int error = errno;
      ::close(descriptor);
      return tl::unexpected(cannot_lock(folder, error));
    }
    const Identity identity{status.st_dev, status.st_ino};
    if (std::find(files_locked.begin(), files_locked.end(), identity) != files_locked.end()) {
      // A file locked already (a hard link of it): this descriptor stays open with the others,
      // since closing it could drop the lock where flock is emulated by POSIX locks.
      lock.descriptors_.push_back(descriptor);
      continue;
    }
    int result = 0;
    do {
      result = ::flock(descriptor, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
      const int error = errno;
      ::close(descriptor);
      if (error == EWOULDBLOCK) return tl::unexpected(already_open(folder));
      // A file system that emulates flock with POSIX locks takes an exclusive lock only on a
      // descriptor open for writing (EBADF here, on NFS). This user cannot write in that
      // folder at all, so the wallet starts without its lock there, as where there is no
      // carrier.
      if (opened_for_reading && error == EBADF) continue;
      return tl::unexpected(cannot_lock(folder, error));
    }
    lock.descriptors_.push_back(descriptor);
    files_locked.push_back(identity);
  }
  return lock;
}

DataLock::DataLock(DataLock&& other) noexcept : descriptors_(std::exchange(other.descriptors_, {})) {}

DataLock& DataLock::operator=(DataLock&& other) noexcept {
  if (this != &other) {
    release();
    descriptors_ = std::exchange(other.descriptors_, {});
  }
  return *this;
}

DataLock::~DataLock() { release(); }

void DataLock::release() noexcept {
  // Closing the open file drops its lock; the file stays for the next process.
  for (const int descriptor : descriptors_) ::close(descriptor);
  descriptors_.clear();
}

}  // namespace qv
