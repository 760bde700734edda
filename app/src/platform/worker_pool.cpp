#include "platform/worker_pool.hpp"

#include <utility>

namespace qv {

WorkerPool::WorkerPool(std::size_t max_threads)
    : WorkerPool(max_threads, [](std::function<void()> body) { return std::thread(std::move(body)); }) {}

WorkerPool::WorkerPool(std::size_t max_threads, ThreadStarter start_thread)
    : max_threads_(max_threads == 0 ? 1 : max_threads), start_thread_(std::move(start_thread)) {}

WorkerPool::~WorkerPool() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(tasks_);
  }
  wake_.notify_all();
  // Outside the mutex: a dropped task may carry a lock holding whose release hands the lock
  // to the next asker, which then submits (and is refused) here.
  dropped.clear();
  for (std::thread& thread : threads_) thread.join();
}

void WorkerPool::submit(std::function<void()> task) {
  std::unique_lock lock(mutex_);
  if (stopping_) {
    lock.unlock();
    task = nullptr;  // dropped outside the mutex, as in the destructor
    return;
  }
  tasks_.push_back(std::move(task));  // on bad_alloc nothing was queued; the task goes with the exception
  if (idle_ >= tasks_.size()) {
    wake_.notify_one();
    return;
  }
  if (threads_.size() >= max_threads_) return;
  try {
    threads_.reserve(threads_.size() + 1);  // so that a started thread is never dropped unjoined
    threads_.push_back(start_thread_([this] { run(); }));
  } catch (...) {
    // A thread that exists takes the task in its turn; with none, nothing ever would, so the
    // task is taken back and the caller hears of it.
    if (!threads_.empty()) return;
    std::function<void()> refused = std::move(tasks_.back());
    tasks_.pop_back();
    lock.unlock();
    refused = nullptr;  // outside the mutex, as in the destructor
    throw;
  }
}

void WorkerPool::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    ++idle_;
    wake_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
    --idle_;
    if (stopping_) return;
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    try {
      task();
    } catch (...) {
      // A task answers for itself (every call of the dispatcher turns its failures into its
      // answer); an exception that leaves one anyway ends that task, not the process.
    }
    task = nullptr;
    lock.lock();
  }
}

}  // namespace qv
