#include "platform/worker_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "support/test_time.hpp"

namespace qv {
namespace {

// Something a task carries that says when it is released (an answer handle does the same).
struct Released {
  std::shared_ptr<std::promise<void>> signal = std::make_shared<std::promise<void>>();
  std::future<void> released = signal->get_future();
  struct Token {
    std::shared_ptr<std::promise<void>> signal;
    ~Token() {
      if (signal) signal->set_value();
    }
  };
  std::shared_ptr<Token> token() { return std::shared_ptr<Token>(new Token{signal}); }
};

bool settles(std::future<void>& future) {
  return future.wait_for(testing::scaled(std::chrono::seconds(10))) == std::future_status::ready;
}

// A task that throws ends itself, not its thread or the process: the one thread of the pool
// runs the next task.
TEST(WorkerPoolTest, ThrowingTasksEndOnlyThemselves) {
  WorkerPool pool(1);
  std::promise<void> ran;
  auto done = ran.get_future();
  pool.submit([] { throw std::runtime_error("from a task"); });
  pool.submit([] { throw 7; });
  pool.submit([&ran] { ran.set_value(); });
  EXPECT_TRUE(settles(done));
}

TEST(WorkerPoolTest, RefusedThreadsNeverLoseATaskSilently) {
  std::atomic<int> refusals = 0;
  std::atomic<bool> refuse = true;
  const auto starter = [&](std::function<void()> body) {
    if (refuse) {
      ++refusals;
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    return std::thread(std::move(body));
  };
  WorkerPool pool(4, starter);

  // No thread at all: the caller hears of it and what the task carried is released.
  Released first;
  EXPECT_THROW(pool.submit([token = first.token()] {}), std::system_error);
  EXPECT_TRUE(settles(first.released));
  EXPECT_EQ(refusals, 1);

  // Once one thread exists, a task whose own thread is refused waits for that one.
  refuse = false;
  std::promise<void> gate;
  std::shared_future<void> open = gate.get_future().share();
  std::promise<void> busy;
  auto started = busy.get_future();
  pool.submit([&busy, open] {
    busy.set_value();
    open.wait();
  });
  ASSERT_TRUE(settles(started));
  refuse = true;
  std::promise<void> ran;
  auto done = ran.get_future();
  EXPECT_NO_THROW(pool.submit([&ran] { ran.set_value(); }));
  EXPECT_EQ(refusals, 2);
  gate.set_value();
  EXPECT_TRUE(settles(done));
}

}  // namespace
}  // namespace qv
