// Scheduler rules on a manual clock: the sleeper moves the clock forward, so the gaps and
// back-offs are checked to the millisecond without real waiting.
#include "wallet_app/rpc_scheduler.hpp"

#include "platform/worker_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qv {
namespace {

using namespace std::chrono_literals;
using Clock = WalletRpcScheduler::Clock;

// A clock that only moves when the scheduler sleeps, plus a log of the exchanges it made.
struct ManualNode {
  // Guards the clock, the sleeps and the exchange log, since the hooks run on whichever thread is
  // serving the queue. Tests read `exchanges` directly once the callers they wait for have
  // returned; while an exchange may still be running they go through inputs().
  std::mutex mutex;
  Clock::time_point now = Clock::time_point(1000s);
  std::vector<Clock::duration> sleeps;
  struct Exchange {
    std::string input;
    SocketAddress node;
    // Clock reading as the exchange begins. An exchange does not move the manual clock, so this is
    // also the time it ends, and the tests measure gaps from it.
    Clock::time_point at;
  };
  std::vector<Exchange> exchanges;
  // Answer per input; an input starting with "fail" fails, "throw" throws.
  std::function<void(const WalletRpcRequest&)> during_exchange;
  // Runs after each slice of sleep with a count that starts at 1, because the slice is logged
  // before its index is taken.
  std::function<void(std::size_t sleep_index)> during_sleep;

  // The hooks capture `this`, so the node has to outlive the scheduler; the tests declare it
  // first. `during_exchange` and `during_sleep` are looked up at each call and may therefore be
  // set after the scheduler has been built.
  WalletRpcScheduler::Hooks hooks() {
    WalletRpcScheduler::Hooks result;
    result.now = [this] {
      std::lock_guard lock(mutex);
      return now;
    };
    result.sleep = [this](Clock::duration duration) {
      std::size_t index;
      {
        // The lock ends with this block, before `during_sleep` runs: that callback may start a
        // thread whose request reads the clock, and holding the mutex across it could deadlock.
        std::lock_guard lock(mutex);
        sleeps.push_back(duration);
        now += duration;
        index = sleeps.size();
      }
      if (during_sleep) during_sleep(index);
    };
    result.exchange = [this](const WalletRpcRequest& request) -> Result<RpcPayload> {
      {
        // Logged before `during_exchange`, which may block. A test can thus poll inputs() to learn
        // that an exchange has begun and is being held. Throwing and failing requests are in the
        // log as well.
        std::lock_guard lock(mutex);
        exchanges.push_back({request.input, request.node, now});
      }
      if (during_exchange) during_exchange(request);
      if (request.input.rfind("throw", 0) == 0) throw std::runtime_error("exchange blew up");
      if (request.input.rfind("fail", 0) == 0) return fail(request.error_label, "Connection refused (os error 111)");
      // The answer echoes the input, so text_of() gives back the name of the request that was
      // served.
      return RpcPayload(request.input.begin(), request.input.end());
    };
    return result;
  }

  Clock::time_point time() {
    std::lock_guard lock(mutex);
    return now;
  }
  std::vector<std::string> inputs() {
    std::lock_guard lock(mutex);
    std::vector<std::string> result;
    for (const auto& exchange : exchanges) result.push_back(exchange.input);
    return result;
  }
};

// Two nodes on the same host that differ by port alone; the scheduler keeps separate health
// records for them.
const SocketAddress kNodeA = SocketAddress::loopback_v4(50050);
const SocketAddress kNodeB = SocketAddress::loopback_v4(50053);

WalletRpcRequest make_request(std::string input, const SocketAddress& node = kNodeA) {
  WalletRpcRequest request;
  request.input = std::move(input);
  request.error_label = "Block height lookup failed";
  request.node = node;
  request.request_code = 2;
  return request;
}

// Puts an answer and a failure into one comparable text: the echo of "first" gives "first", a
// failure gives "error: " and its message.
std::string text_of(const Result<RpcPayload>& result) {
  if (!result) return "error: " + result.error();
  return std::string(result->begin(), result->end());
}

// Waits (for real) until `scheduler` has `count` queued requests.
void wait_for_pending(WalletRpcScheduler& scheduler, std::size_t count) {
  // Measured on the real clock, because the manual one stands still unless the scheduler sleeps. A
  // failed assertion leaves this helper but not the test that called it.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (scheduler.pending_count() < count) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "requests never reached the queue";
    std::this_thread::sleep_for(1ms);
  }
}

TEST(RpcScheduler, GapsAfterEachExchangeCountFromItsEnd) {
  ManualNode node;
  WalletRpcScheduler scheduler(node.hooks());
  const Clock::time_point start = node.time();

  EXPECT_EQ(text_of(scheduler.enqueue(make_request("first"), false, 1)), "first");
  EXPECT_EQ(text_of(scheduler.enqueue(make_request("second"), false, 1)), "second");
  EXPECT_EQ(text_of(scheduler.enqueue(make_request("third"), true, 1)), "third");

  ASSERT_EQ(node.exchanges.size(), 3u);
  EXPECT_EQ(node.exchanges[0].at, start);  // the first request waits no gap
  // A foreground request waits 50 ms after the previous exchange and a background one 2 s, so the
  // third starts at start + 2050 ms.
  EXPECT_EQ(node.exchanges[1].at, start + 50ms);
  EXPECT_EQ(node.exchanges[2].at, start + 50ms + 2s);
  // Long waits are cut into slices of at most 50 ms, so the 2 s gap takes at least 40 of them.
  // Between slices the scheduler can notice that something more urgent has arrived.
  for (auto slice : node.sleeps) EXPECT_LE(slice, Clock::duration(50ms));
}

TEST(RpcScheduler, BackoffGrowsWithConsecutiveFailuresAndSuccessResetsIt) {
  ManualNode node;
  WalletRpcScheduler scheduler(node.hooks());

  // Entry i is the wait before request i, after i failures in a row: 2 s after the first, then 5,
  // 10 and 20 s, where it stays. Entry 0 is not compared, as nothing precedes that request. The
  // back-off covers the normal gap instead of adding to it: 2 s, not 2.05 s.
  const std::vector<Clock::duration> expected_waits = {0s, 2s, 5s, 10s, 20s, 20s};
  Clock::time_point previous_end{};
  for (std::size_t i = 0; i < expected_waits.size(); ++i) {
    auto result = scheduler.enqueue(make_request("fail " + std::to_string(i)), false, 1);
    EXPECT_EQ(result.error(), "Block height lookup failed: Connection refused (os error 111)");
    if (i > 0) {
      EXPECT_EQ(node.exchanges[i].at - previous_end, expected_waits[i]) << "after failure " << i;
    }
    previous_end = node.exchanges[i].at;
  }
  EXPECT_EQ(scheduler.node_health(kNodeA)->consecutive_failures, 6u);

  EXPECT_TRUE(scheduler.enqueue(make_request("ok"), false, 1).has_value());
  // The request that succeeds still had to sit out the 20 s earned by the sixth failure; its
  // success clears the count and the back-off for the requests after it.
  EXPECT_EQ(node.exchanges.back().at - previous_end, Clock::duration(20s));
  EXPECT_EQ(scheduler.node_health(kNodeA)->consecutive_failures, 0u);
  EXPECT_FALSE(scheduler.node_health(kNodeA)->backoff_until.has_value());

  // Healthy again: only the normal gap.
  const Clock::time_point end = node.exchanges.back().at;
  EXPECT_TRUE(scheduler.enqueue(make_request("ok again"), false, 1).has_value());
  EXPECT_EQ(node.exchanges.back().at - end, Clock::duration(50ms));
}

TEST(RpcScheduler, FailureCountSaturates) {
  WalletRpcQueueState state;
  // One below the 32-bit maximum: the first failure reaches 4294967295 and the second must leave
  // it there. Wrapping to 0 would make a node that has failed for long look healthy.
  state.node_health[kNodeA].consecutive_failures = 4294967294u;
  const auto now = Clock::time_point(5s);
  state.record_node_result(kNodeA, false, now);
  state.record_node_result(kNodeA, false, now);
  EXPECT_EQ(state.node_health[kNodeA].consecutive_failures, 4294967295u);
  EXPECT_EQ(*state.node_health[kNodeA].backoff_until, now + 20s);
}

TEST(RpcScheduler, BackoffOfOneNodeLeavesOthersAlone) {
  ManualNode node;
  WalletRpcScheduler scheduler(node.hooks());
  EXPECT_FALSE(scheduler.enqueue(make_request("fail A"), false, 1).has_value());
  EXPECT_TRUE(scheduler.enqueue(make_request("B", kNodeB), false, 1).has_value());
  // Node A has just earned a 2 s back-off, yet B waits the 50 ms gap alone. The gap is shared by
  // all nodes, the back-off belongs to one.
  EXPECT_EQ(node.exchanges[1].at - node.exchanges[0].at, Clock::duration(50ms));
  EXPECT_FALSE(scheduler.node_health(kNodeB)->backoff_until.has_value());
}

TEST(RpcScheduler, ANodeInBackoffHoldsUpTheRequestsBehindIt) {
  ManualNode node;
  WalletRpcScheduler scheduler(node.hooks());
  EXPECT_FALSE(scheduler.enqueue(make_request("fail A"), false, 1).has_value());
  const Clock::time_point failed_at = node.time();

  // While the next request to A is in the exchange of "hold", queue one to A and one to B.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Holding the exchange with B keeps the scheduler busy, so the next two requests pile up in the
  // queue instead of being served as they come.
  node.during_exchange = [&](const WalletRpcRequest& request) {
    if (request.input == "hold") released.wait();
  };
  std::thread holder([&] { EXPECT_TRUE(scheduler.enqueue(make_request("hold", kNodeB), false, 1).has_value()); });
  while (node.inputs().size() < 2) std::this_thread::sleep_for(1ms);
  std::thread to_a([&] { EXPECT_TRUE(scheduler.enqueue(make_request("A again"), false, 1).has_value()); });
  // Waiting for each request to be queued before starting the next thread fixes their order; two
  // threads started together could queue either way round.
  wait_for_pending(scheduler, 1);
  std::thread to_b([&] { EXPECT_TRUE(scheduler.enqueue(make_request("B after A", kNodeB), false, 1).has_value()); });
  wait_for_pending(scheduler, 2);
  release.set_value();
  holder.join();
  to_a.join();
  to_b.join();

  ASSERT_EQ(node.inputs(), (std::vector<std::string>{"fail A", "hold", "A again", "B after A"}));
  // "hold" ran 50 ms after the failure, so most of A's back-off is still to come. "B after A"
  // could go sooner but does not overtake: it follows 50 ms after "A again".
  EXPECT_GE(node.exchanges[2].at, failed_at + 2s);
  EXPECT_GE(node.exchanges[3].at, node.exchanges[2].at + 50ms);
}

TEST(RpcScheduler, ForegroundGoesFirstAndEachClassKeepsItsOrder) {
  ManualNode node;
  WalletRpcScheduler scheduler(node.hooks());
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  node.during_exchange = [&](const WalletRpcRequest& request) {
    if (request.input == "busy") released.wait();
  };
  std::vector<std::thread> callers;
  callers.emplace_back([&] { scheduler.enqueue(make_request("busy"), false, 1); });
  while (node.inputs().empty()) std::this_thread::sleep_for(1ms);

  const std::vector<std::pair<std::string, bool>> queued = {
      {"bg1", true}, {"fg1", false}, {"bg2", true}, {"fg2", false}};
  for (std::size_t i = 0; i < queued.size(); ++i) {
    // `i` is captured by value because the loop goes on while this thread runs. The references
    // stay valid, as all callers are joined before the test ends.
    callers.emplace_back([&, i] { scheduler.enqueue(make_request(queued[i].first), queued[i].second, 1); });
    wait_for_pending(scheduler, i + 1);
  }
  release.set_value();
  for (auto& caller : callers) caller.join();
  // Queued as bg1, fg1, bg2, fg2. Both foreground requests go ahead of bg1 although it came first,
  // and within each class the order of arrival holds.
  EXPECT_EQ(node.inputs(), (std::vector<std::string>{"busy", "fg1", "fg2", "bg1", "bg2"}));
}

TEST(RpcScheduler, BackgroundRequestInItsGapGivesWayToForeground) {
  ManualNode node;
  WalletRpcScheduler scheduler(node.hooks());
  ASSERT_TRUE(scheduler.enqueue(make_request("first"), false, 1).has_value());
  const Clock::time_point first_end = node.time();

  std::thread foreground;
  node.during_sleep = [&](std::size_t index) {
    // Three slices into the background request's gap, a foreground request arrives.
    if (index == 3) {
      // enqueue() blocks until its answer is there, and this callback runs inside the scheduler's
      // own sleep, so the request needs a thread of its own. Waiting until it is queued makes sure
      // the scheduler finds it when this slice ends.
      foreground = std::thread([&] { EXPECT_TRUE(scheduler.enqueue(make_request("fg"), false, 1).has_value()); });
      wait_for_pending(scheduler, 1);
    }
  };
  EXPECT_TRUE(scheduler.enqueue(make_request("bg"), true, 1).has_value());
  foreground.join();

  ASSERT_EQ(node.inputs(), (std::vector<std::string>{"first", "fg", "bg"}));
  EXPECT_EQ(node.exchanges[1].at, first_end + 150ms);  // its own 50 ms gap had already passed
  // Three slices of 50 ms put the foreground request at 150 ms. The background one then starts its
  // 2 s again from the end of that exchange; the 150 ms already waited do not count.
  EXPECT_EQ(node.exchanges[2].at, node.exchanges[1].at + 2s);
}

TEST(RpcScheduler, RequestsOfAnOlderSessionAreCancelledUnsent) {
  ManualNode node;
  WalletRpcScheduler scheduler(node.hooks());
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  node.during_exchange = [&](const WalletRpcRequest& request) {
    if (request.input == "in exchange") released.wait();
  };
  std::thread busy([&] {
    // Already in its exchange when the wallet changes: it is completed.
    EXPECT_EQ(text_of(scheduler.enqueue(make_request("in exchange"), false, 1)), "in exchange");
  });
  while (node.inputs().empty()) std::this_thread::sleep_for(1ms);
  auto stale = std::async(std::launch::async, [&] { return scheduler.enqueue(make_request("stale", kNodeB), false, 1); });
  wait_for_pending(scheduler, 1);
  // The scheduler starts at generation 1, so this makes it 2 while "stale" is queued with 1.
  // "fresh" is queued behind it with 2 and matches.
  scheduler.session_generation.fetch_add(1);
  auto fresh = std::async(std::launch::async, [&] { return scheduler.enqueue(make_request("fresh"), false, 2); });
  wait_for_pending(scheduler, 2);
  release.set_value();
  busy.join();

  EXPECT_EQ(stale.get().error(), "Wallet RPC request was cancelled by wallet state change.");
  EXPECT_EQ(text_of(fresh.get()), "fresh");
  EXPECT_EQ(node.inputs(), (std::vector<std::string>{"in exchange", "fresh"}));
  // No health record at all: the cancelled request did not reach node B and is not held against
  // it.
  EXPECT_FALSE(scheduler.node_health(kNodeB).has_value());
}

TEST(RpcScheduler, DrainerGetsItsAnswerBeforeTheRestOfTheQueue) {
  ManualNode node;
  WalletRpcScheduler scheduler(node.hooks());
  std::promise<void> first_returned;
  std::shared_future<void> first_done = first_returned.get_future().share();
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  bool second_saw_first = false;
  node.during_exchange = [&](const WalletRpcRequest& request) {
    if (request.input == "first") released.wait();
    // Waits inside the second exchange until the first caller has returned. If that caller had to
    // serve the rest of the queue itself, it could not return before this exchange ended, and the
    // wait would run out after 10 s with false.
    if (request.input == "second") second_saw_first = first_done.wait_for(10s) == std::future_status::ready;
  };
  std::thread first([&] {
    EXPECT_TRUE(scheduler.enqueue(make_request("first"), false, 1).has_value());
    first_returned.set_value();
  });
  while (node.inputs().empty()) std::this_thread::sleep_for(1ms);
  auto second = std::async(std::launch::async, [&] { return scheduler.enqueue(make_request("second"), false, 1); });
  wait_for_pending(scheduler, 1);
  auto third = std::async(std::launch::async, [&] { return scheduler.enqueue(make_request("third"), false, 1); });
  wait_for_pending(scheduler, 2);
  release.set_value();
  first.join();
  EXPECT_EQ(text_of(second.get()), "second");
  EXPECT_EQ(text_of(third.get()), "third");
  EXPECT_TRUE(second_saw_first) << "the first caller waited for the whole queue";

  // The drain was handed on and ended: a new request is served at once.
  EXPECT_EQ(text_of(scheduler.enqueue(make_request("later"), false, 1)), "later");
}

TEST(RpcScheduler, AFailingDrainStepAnswersDroppedAndTheQueueGoesOn) {
  ManualNode node;
  WalletRpcScheduler scheduler(node.hooks());
  // The exception from the exchange does not reach the caller, who gets this error as an answer;
  // the next request shows that the scheduler still serves its queue.
  EXPECT_EQ(scheduler.enqueue(make_request("throw"), false, 1).error(),
            "Wallet RPC scheduler dropped the response channel.");
  EXPECT_EQ(text_of(scheduler.enqueue(make_request("after"), false, 1)), "after");
}

TEST(RpcScheduler, RealClockKeepsTheForegroundGap) {
  std::vector<std::chrono::steady_clock::time_point> starts;
  WalletRpcScheduler::Hooks hooks;
  // The exchange is the one hook set here, so time and sleep are the scheduler's own. `starts`
  // needs no lock because each enqueue() returns before the next begins.
  hooks.exchange = [&](const WalletRpcRequest&) -> Result<RpcPayload> {
    starts.push_back(std::chrono::steady_clock::now());
    return RpcPayload{};
  };
  WalletRpcScheduler scheduler(std::move(hooks));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(scheduler.enqueue(make_request("x"), false, 1).has_value());
  EXPECT_GE(starts[1] - starts[0], 50ms);
  EXPECT_GE(starts[2] - starts[1], 50ms);
  // Two gaps of 50 ms take about 100 ms; the wide upper bound leaves room for a loaded machine.
  EXPECT_LT(starts[2] - starts[0], 5s);
}


// A task that awaits a node request; its answer (or the failure text) lands in `answers`.
Task<std::string> ask(WalletRpcScheduler& scheduler, std::string input, std::uint64_t generation) {
  auto request = make_request(std::move(input));
  // The task is suspended here until the reply comes. `input` is taken by value, so the coroutine
  // owns it across the suspension, while the scheduler is a reference and has to outlive the task.
  auto reply = co_await NodeRequest(scheduler, std::move(request), false, generation);
  co_return text_of(reply);
}

// Collects answers from other threads in the order they arrive, which the tests compare as well as
// the texts.
struct TaskAnswers {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> texts;

  void add(std::string text) {
    std::lock_guard lock(mutex);
    texts.push_back(std::move(text));
    changed.notify_all();
  }
  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex);
    // The condition is checked under the lock before waiting, so answers that came earlier are not
    // missed. Gives false if `count` is not reached within 10 s.
    return changed.wait_for(lock, 10s, [&] { return texts.size() >= count; });
  }
};

TEST(RpcScheduler, TasksWaitingForTheirRequestsHoldNoThread) {
  ManualNode node;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  node.during_exchange = [&](const WalletRpcRequest& request) {
    // The pool's single thread starts the tasks in order, so "0" is the first request to reach the
    // scheduler and holds up all the others.
    if (request.input == "0") released.wait();
  };
  WalletRpcScheduler scheduler(node.hooks());
  WorkerPool pool(1);
  TaskContext context;
  // A task whose answer has arrived is resumed on the pool, not on the thread that made the
  // exchange.
  context.resume = [&pool](std::function<void()> resumption) { pool.submit(std::move(resumption)); };
  context.session_generation = 1;
  TaskAnswers answers;
  constexpr int kTasks = 1000;
  for (int i = 0; i < kTasks; ++i) {
    pool.submit([&, i] {
      // `text` is empty when the task ended with an exception; the "?" then fails the comparison
      // below.
      start_task(ask(scheduler, std::to_string(i), 1), context,
                 [&answers](std::optional<std::string> text, std::exception_ptr) { answers.add(text.value_or("?")); });
    });
  }
  // The pool's one thread is free while the first exchange hangs and 999 requests wait.
  std::promise<void> ran;
  pool.submit([&ran] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(10s), std::future_status::ready);
  // One less than the number of tasks, because request "0" has left the queue for its exchange.
  wait_for_pending(scheduler, kTasks - 1);
  release.set_value();
  ASSERT_TRUE(answers.wait_for(kTasks));
  std::lock_guard lock(answers.mutex);
  for (int i = 0; i < kTasks; ++i) ASSERT_EQ(answers.texts[i], std::to_string(i)) << "answers come in queue order";
}

TEST(RpcScheduler, ATaskAskedInAnEarlierSessionIsCancelledWithoutQueueing) {
  ManualNode node;
  WalletRpcScheduler scheduler(node.hooks());
  TaskContext context;
  context.session_generation = 1;  // the call was asked before the wallet changed
  // The request carries generation 2 while the context still says 1, so it is answered with the
  // cancellation. Further down, context and scheduler both move to 2 and the same kind of request
  // goes through.
  EXPECT_EQ(wait_for_task(ask(scheduler, "stale", 2), context),
            "error: Wallet RPC request was cancelled by wallet state change.");
  EXPECT_TRUE(node.inputs().empty());
  // The counter starts at 1 and queueing a request advances it, so an unchanged value shows that
  // the request was turned away before the queue.
  EXPECT_EQ(scheduler.next_sequence.load(), 1u) << "nothing was queued";
  scheduler.session_generation = 2;
  context.session_generation = 2;
  EXPECT_EQ(wait_for_task(ask(scheduler, "fresh", 2), context), "fresh");
}

TEST(RpcScheduler, ASchedulerThatGoesAnswersWhatItHolds) {
  ManualNode node;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  node.during_exchange = [&](const WalletRpcRequest&) { released.wait(); };
  TaskAnswers answers;
  std::thread opener;
  {
    // The inner block ends the scheduler's life while "0" is in its exchange and two requests
    // wait. The node, the answers and the gate are declared outside it because callbacks still use
    // them during destruction.
    WalletRpcScheduler scheduler(node.hooks());
    for (int i = 0; i < 3; ++i) {
      scheduler.submit(make_request(std::to_string(i)), false, 1,
                       [&answers](Result<RpcPayload> reply) { answers.add(text_of(reply)); });
    }
    wait_for_pending(scheduler, 2);
    while (node.inputs().empty()) std::this_thread::sleep_for(1ms);
    // The exchange in progress ends only once the scheduler has begun to go.
    opener = std::thread([&] {
      // Releases the exchange after the two queued requests have been answered. A scheduler that
      // waited for its exchange before answering them would hold this up for the full 10 s.
      answers.wait_for(2);
      release.set_value();
    });
  }
  opener.join();
  ASSERT_TRUE(answers.wait_for(3));
  std::lock_guard lock(answers.mutex);
  // The waiting requests are answered first, with the error, and "0" last with its real reply: an
  // exchange already begun is completed, not dropped.
  EXPECT_EQ(answers.texts, (std::vector<std::string>{"error: Wallet RPC scheduler dropped the response channel.",
                                                     "error: Wallet RPC scheduler dropped the response channel.", "0"}));
}

}  // namespace
}  // namespace qv
