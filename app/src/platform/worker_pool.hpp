// The worker threads on which asynchronous commands run.
//
// Commands are blocking functions (node exchanges, file work, dialogs), so the pool grows a
// thread whenever a task arrives and no thread is idle, up to a cap; beyond the cap tasks
// wait in order. Threads are started on first use, never at start-up. The destructor drops
// queued tasks, waits for the running ones and joins every thread; a task submitted once
// the destructor has begun is dropped. Dropped tasks are destroyed without the pool's mutex
// held, so destroying one may submit again (a lock holding that hands the lock on).
//
// Failures: an exception that leaves a task is caught by its thread, which goes on with the
// next task (a task is expected to answer for itself). `submit` throws only when the task can
// never run: std::bad_alloc when it cannot be queued, or the std::system_error of thread
// creation when the pool has no thread at all. The task has then been destroyed unrun, so
// what it carries (an answer handle, a lock holding) is released before the exception reaches
// the caller. When a new thread cannot be started but one exists, the task stays queued and
// runs in its turn.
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
  // Starts one worker thread that runs `body`; it throws when no thread can be made.
  using ThreadStarter = std::function<std::thread(std::function<void()> body)>;

  explicit WorkerPool(std::size_t max_threads = 64);
  // With a thread starter of the caller's (tests refuse threads with it).
  WorkerPool(std::size_t max_threads, ThreadStarter start_thread);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues `task`; see the header comment for when it throws.
  void submit(std::function<void()> task);

 private:
  void run();

  const std::size_t max_threads_;
  const ThreadStarter start_thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace qv
