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

DataLockRefusal already_open(const std::filesystem::path& folder) {
  const std::filesystem::path shown = shown_folder(folder);
  return DataLockRefusal{DataLockRefusal::Reason::already_open, shown,
                         "Quorvantelis Wallet is already open with the data in " + shown.string() + "."};
}

}  // namespace

tl::expected<DataLock, DataLockRefusal> DataLock::take(const std::vector<std::filesystem::path>& folders) {
  DataLock lock;
  std::vector<std::pair<dev_t, ino_t>> locked;
  for (const std::filesystem::path& folder : folders) {
    if (auto created = create_private_folders(folder); !created) return tl::unexpected(cannot_lock(folder, created.error()));
    const std::filesystem::path file = folder / kDataLockFileName;
    // No link is followed: a link planted as the lock file could make the wallet create a
    // file elsewhere.
    int descriptor = -1;
    do {
      descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) return tl::unexpected(cannot_lock(folder, errno));
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
      const int error = errno;
      ::close(descriptor);
      return tl::unexpected(cannot_lock(folder, error));
    }
    const std::pair<dev_t, ino_t> identity{status.st_dev, status.st_ino};
    if (std::find(locked.begin(), locked.end(), identity) != locked.end()) {
      // The same folder under another name: the earlier open file holds its lock, which
      // closing this second one leaves in place (flock belongs to the open file).
      ::close(descriptor);
      continue;
    }
    int result = 0;
    do {
      result = ::flock(descriptor, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
      const int error = errno;
      ::close(descriptor);
      return tl::unexpected(error == EWOULDBLOCK ? already_open(folder) : cannot_lock(folder, error));
    }
    lock.descriptors_.push_back(descriptor);
    locked.push_back(identity);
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
