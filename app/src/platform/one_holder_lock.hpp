// A lock with one holder at a time that is handed to its askers strictly in the order in
// which they asked, and that an asker can wait for without occupying a thread.
//
// `acquire(then)` is the waiting form for tasks: when the lock is free, `then` runs at once
// on the calling thread; otherwise it is queued and runs on the thread that releases the
// lock, when every earlier asker has had its turn. `then` receives the `Holding` and should
// only schedule the work (submit it to the worker pool with the holding); it must not block.
// `hold()` is the blocking form, for code that takes the lock inside a body: it waits in the
// same queue, so both forms together are served first come, first served.
//
// The lock is held exactly as long as a `Holding` for it lives: destroying one (also by an
// exception, or by dropping a task that carried it) hands the lock to the next asker at
// once; releasing never leaves it free while someone waits, so a newcomer cannot overtake.
// There is no poisoning: what the holder protects are files, each replaced atomically.
//
// A thread that works under a holding handed to it (`Holding::work_on_this_thread`) and then
// calls `hold()` again gets an empty holding at once instead of waiting for itself, so a
// command body that takes its lock runs unchanged when its caller already holds the lock for
// it.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace qv {

class OneHolderLock {
 public:
  class [[nodiscard]] Holding {
   public:
    Holding() = default;  // holds nothing
    Holding(Holding&& other) noexcept;
    Holding& operator=(Holding&& other) noexcept;
    Holding(const Holding&) = delete;
    Holding& operator=(const Holding&) = delete;
    ~Holding();

    explicit operator bool() const { return lock_ != nullptr; }

    // Marks the calling thread as the one working under this holding, until it is released.
    void work_on_this_thread();

   private:
    friend class OneHolderLock;
    explicit Holding(OneHolderLock& lock) : lock_(&lock) {}

    OneHolderLock* lock_ = nullptr;
  };

  OneHolderLock() = default;
  OneHolderLock(const OneHolderLock&) = delete;
  OneHolderLock& operator=(const OneHolderLock&) = delete;
  // Nobody may hold or wait for the lock any more; queued `then`s are dropped.
  ~OneHolderLock() = default;

  // Runs `then` with the holding at once when the lock is free, else once every earlier asker
  // has had it. `then` must not throw: a queued one runs on whichever thread releases the
  // lock, whose caller knows nothing of it, so it must answer its own failures (the
  // dispatcher's continuation turns them into its call's answer). What happens if one throws
  // anyway: run at once, the exception leaves `acquire` after the lock was passed on; queued,
  // it is caught by `release` as a last resort and dropped there (the holding it received is
  // gone with it, so the lock passes on and the queue keeps moving), and the call it carried
  // is lost unless its own captures answer it when they are destroyed.
  void acquire(std::function<void(Holding)> then);

  // Waits on the calling thread for the lock (an empty holding when this thread already works
  // under it).
  Holding hold();

  // How many askers wait behind the holder.
  std::size_t waiting() const;

 private:
  void release() noexcept;

  mutable std::mutex mutex_;
  std::deque<std::function<void(Holding)>> waiters_;
  bool held_ = false;
  std::thread::id worker_;  // the thread working under the current holding, when it said so
  // A release that finds a hand-over loop running leaves the next hand-over to that loop, so
  // that a chain of holdings dropped at once (a pool that stops) never nests.
  bool handing_ = false;
  bool released_while_handing_ = false;
};

}  // namespace qv
