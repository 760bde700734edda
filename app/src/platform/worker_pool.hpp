// The worker threads on which asynchronous commands run.
//
// Commands are blocking functions (node exchanges, file work, dialogs), so the pool grows a
// thread whenever a task arrives and no thread is idle, up to a cap; beyond the cap tasks
// wait in order. Threads are started on first use, never at start-up. The destructor drops
// queued tasks, waits for the running ones and joins every thread; a task submitted once
// the destructor has begun is dropped. Dropped tasks are destroyed without the pool's mutex
// held, so destroying one may submit again (a lock holding that hands the lock on).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qv {

class WorkerPool {
 public:
  explicit WorkerPool(std::size_t max_threads = 64);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void submit(std::function<void()> task);

 private:
  void run();

  const std::size_t max_threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace qv
