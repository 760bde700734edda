#include "platform/one_holder_lock.hpp"

#include <condition_variable>
#include <optional>
#include <utility>

namespace qv {

OneHolderLock::Holding::Holding(Holding&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}

OneHolderLock::Holding& OneHolderLock::Holding::operator=(Holding&& other) noexcept {
  if (this != &other) {
    OneHolderLock* released = std::exchange(lock_, std::exchange(other.lock_, nullptr));
    if (released != nullptr) released->release();
  }
  return *this;
}

OneHolderLock::Holding::~Holding() {
  if (lock_ != nullptr) lock_->release();
}

void OneHolderLock::Holding::work_on_this_thread() {
  if (lock_ == nullptr) return;
  std::lock_guard guard(lock_->mutex_);
  lock_->worker_ = std::this_thread::get_id();
}

void OneHolderLock::acquire(std::function<void(Holding)> then) {
  {
    std::lock_guard guard(mutex_);
    if (held_) {
      waiters_.push_back(std::move(then));
      return;
    }
    held_ = true;
  }
  then(Holding(*this));
}

OneHolderLock::Holding OneHolderLock::hold() {
  std::unique_lock guard(mutex_);
  const std::thread::id self = std::this_thread::get_id();
  if (held_ && worker_ == self) return Holding();
  if (!held_) {
    held_ = true;
    worker_ = self;
    return Holding(*this);
  }
  // Handed over by the releasing thread, which calls this under mutex_ (so the waiter cannot
  // leave, and take `handed` with it, before the notification is done).
  struct Handed {
    std::condition_variable wake;
    std::optional<Holding> holding;
  } handed;
  waiters_.push_back([this, &handed](Holding holding) {
    std::lock_guard hand(mutex_);
    handed.holding.emplace(std::move(holding));
    handed.wake.notify_one();
  });
  handed.wake.wait(guard, [&] { return handed.holding.has_value(); });
  worker_ = self;
  return std::move(*handed.holding);
}

std::size_t OneHolderLock::waiting() const {
  std::lock_guard guard(mutex_);
  return waiters_.size();
}

void OneHolderLock::release() noexcept {
  std::unique_lock guard(mutex_);
  worker_ = std::thread::id();
  if (handing_) {
    released_while_handing_ = true;
    return;
  }
  handing_ = true;
  while (true) {
    // The lock stays held from one holder to the next: nobody can take it in between.
    if (waiters_.empty()) {
      held_ = false;
      handing_ = false;
      return;
    }
    std::function<void(Holding)> next = std::move(waiters_.front());
    waiters_.pop_front();
    released_while_handing_ = false;
    guard.unlock();
    try {
      next(Holding(*this));
    } catch (...) {
      // Last resort: a `then` must answer its own failures (see `acquire`). Nobody up this
      // thread's stack can take this exception, so it is dropped here; the holding it was
      // given is gone with it (and marked released below), so the next asker is served.
    }
    next = nullptr;
    guard.lock();
    if (!released_while_handing_) {
      handing_ = false;
      return;
    }
  }
}

}  // namespace qv
