/*
 * Makes a FIFO with a background thread that frees a blocked reader, and files that get their
 * length without any data written. The FIFO's destructor sets finished_ under mutex_ and signals
 * done_, which ends the thread's wait early.
 */
#include "support/hostile_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace qv::testing {

WatchedFifo::WatchedFifo(std::filesystem::path path) : path_(std::move(path)) {
  if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed for " + path_.string());
  watchdog_ = std::thread([this] {
    std::unique_lock lock(mutex_);
    while (!finished_) {
      // The wait starts anew after each timeout, so a later reader is released too.
      if (done_.wait_for(lock, std::chrono::seconds(10)) == std::cv_status::timeout && !finished_) {
        // Without a reader this open fails at once (ENXIO); with a stuck one it releases it.
        const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
          released_ = true;
          ::close(fd);
        }
      }
    }
  });
}

WatchedFifo::~WatchedFifo() {
  {
    // The lock ends before the join, since the watchdog needs mutex_ to wake and return.
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  done_.notify_all();
  watchdog_.join();
}

void make_sparse_file(const std::filesystem::path& path, std::uintmax_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0) throw std::runtime_error("cannot make " + path.string());
  ::close(fd);
}

}  // namespace qv::testing
