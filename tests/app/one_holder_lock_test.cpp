#include "platform/one_holder_lock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/test_time.hpp"

namespace qv {
namespace {

using Holding = OneHolderLock::Holding;

// Waits until `count` askers queue behind the holder; false at the deadline.
bool wait_for_waiters(const OneHolderLock& lock, std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + testing::scaled(std::chrono::seconds(10));
  while (lock.waiting() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// Records the order in which askers got the lock.
class Order {
 public:
  void add(std::string name) {
    std::lock_guard guard(mutex_);
    names_.push_back(std::move(name));
  }
  std::vector<std::string> names() {
    std::lock_guard guard(mutex_);
    return names_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> names_;
};

TEST(OneHolderLock, AskersOfBothFormsAreServedInTheOrderInWhichTheyAsked) {
  OneHolderLock lock;
  Order order;
  std::vector<std::string> expected;
  std::vector<std::thread> blocking;
  Holding first = lock.hold();
  for (int i = 0; i < 24; ++i) {
    const std::string name = std::to_string(i);
    expected.push_back(name);
    if (i % 3 == 0) {
      // A task: its holding is dropped when the step ends, which hands the lock on.
      lock.acquire([&order, name](Holding) { order.add(name); });
    } else {
      blocking.emplace_back([&lock, &order, name] {
        const Holding held = lock.hold();
        order.add(name);
      });
    }
    ASSERT_TRUE(wait_for_waiters(lock, static_cast<std::size_t>(i) + 1));
  }
  first = Holding();
  // The releaser asking again at once queues behind everybody: the lock went to the next
  // asker, it was not left free in between.
  lock.acquire([&order](Holding) { order.add("again"); });
  for (std::thread& thread : blocking) thread.join();
  expected.push_back("again");
  EXPECT_EQ(order.names(), expected);
  EXPECT_EQ(lock.waiting(), 0u);
}

TEST(OneHolderLock, NeverHasTwoHoldersWhenHoldingsMoveBetweenThreads) {
  OneHolderLock lock;
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  std::atomic<int> runs{0};
  const auto work = [&] {
    const int now = ++inside;
    int seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    std::this_thread::yield();
    --inside;
    ++runs;
  };
  std::vector<std::thread> handed;
  std::mutex handed_mutex;
  std::vector<std::thread> askers;
  for (int t = 0; t < 6; ++t) {
    askers.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i) {
        if ((t + i) % 2 == 0) {
          const Holding held = lock.hold();
          work();
        } else {
          // The holding travels to a thread of its own, as a task's does to the pool.
          lock.acquire([&](Holding held) {
            std::lock_guard guard(handed_mutex);
            handed.emplace_back([&work, held = std::move(held)] { work(); });
          });
        }
      }
    });
  }
  for (std::thread& thread : askers) thread.join();
  // Queued steps still start task threads until the last one has run.
  const auto deadline = std::chrono::steady_clock::now() + testing::scaled(std::chrono::seconds(10));
  while (runs.load() < 600 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  {
    std::lock_guard guard(handed_mutex);
    for (std::thread& thread : handed) thread.join();
  }
  EXPECT_EQ(runs.load(), 600);
  EXPECT_EQ(most.load(), 1);
}

TEST(OneHolderLock, ExceptionsReleaseTheLockAndNothingIsPoisoned) {
  OneHolderLock lock;
  const auto is_free = [&lock] {
    bool got = false;
    lock.acquire([&got](Holding) { got = true; });
    return got;
  };
  // A holder that leaves by an exception.
  try {
    const Holding held = lock.hold();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(is_free());

  // A step that throws when it is run at once: the exception reaches the asker, the lock is
  // free again.
  EXPECT_THROW(lock.acquire([](Holding) { throw std::runtime_error("no thread"); }), std::runtime_error);
  EXPECT_TRUE(is_free());

  // A queued step that throws passes the lock on to the one after it.
  Order order;
  {
    const Holding held = lock.hold();
    lock.acquire([](Holding) { throw std::runtime_error("no thread"); });
    lock.acquire([&order](Holding) { order.add("next"); });
  }
  EXPECT_EQ(order.names(), std::vector<std::string>{"next"});
  EXPECT_TRUE(is_free());
}

TEST(OneHolderLock, TheThreadWorkingUnderAHandedHoldingDoesNotWaitForItself) {
  OneHolderLock lock;
  Holding handed;
  lock.acquire([&handed](Holding held) { handed = std::move(held); });
  ASSERT_TRUE(handed);
  Order order;
  std::thread worker([&] {
    Holding mine = std::move(handed);
    mine.work_on_this_thread();
    {
      const Holding again = lock.hold();  // what a command body does
      EXPECT_FALSE(again);
    }
    // Still held after the inner holding ended: the next asker waits for this one.
    ASSERT_TRUE(wait_for_waiters(lock, 1));
    order.add("worker");
  });
  std::thread other([&] {
    const Holding held = lock.hold();
    order.add("other");
  });
  worker.join();
  other.join();
  EXPECT_EQ(order.names(), (std::vector<std::string>{"worker", "other"}));
}

TEST(OneHolderLock, AChainOfDroppedHoldingsIsHandedOnWithoutNesting) {
  // A stopping pool drops every queued task with its holding at once; each release hands the
  // lock to the next, which is dropped too. Nested releases would overflow the stack here.
  OneHolderLock lock;
  std::vector<int> order;
  {
    const Holding held = lock.hold();
    for (int i = 0; i < 200000; ++i) lock.acquire([&order, i](Holding) { order.push_back(i); });
  }
  ASSERT_EQ(order.size(), 200000u);
  for (int i = 0; i < 200000; ++i) ASSERT_EQ(order[static_cast<std::size_t>(i)], i);
  EXPECT_EQ(lock.waiting(), 0u);
}

}  // namespace
}  // namespace qv
