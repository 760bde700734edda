// Files that a careless reader hangs on or runs out of memory with, for tests of readers that
// must refuse them quickly.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <thread>

namespace qv::testing {

// A FIFO with a watchdog: if a reader is still stuck opening or reading it after ten seconds,
// the watchdog opens it for writing and closes it again, so the stuck reader returns and the
// test can fail instead of hanging.
class WatchedFifo {
 public:
  explicit WatchedFifo(std::filesystem::path path);
  WatchedFifo(const WatchedFifo&) = delete;
  WatchedFifo& operator=(const WatchedFifo&) = delete;
  ~WatchedFifo();

  const std::filesystem::path& path() const { return path_; }
  // Whether the watchdog had to release a stuck reader.
  bool released_a_reader() const { return released_; }

 private:
  std::filesystem::path path_;
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::atomic<bool> released_{false};
  std::thread watchdog_;
};

// A sparse file of `size` bytes: costs no disk space, but a reader without a limit would try
// to hold all of it.
void make_sparse_file(const std::filesystem::path& path, std::uintmax_t size);

}  // namespace qv::testing
