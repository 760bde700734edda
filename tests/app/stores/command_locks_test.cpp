// The local-store commands through the dispatcher, while the test holds their one-holder
// locks: who waits, in which order, on which lock, and whether waiting costs a thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/stores/store_fixture.hpp"
#include "platform/worker_pool.hpp"
#include "support/test_time.hpp"
#include "wallet_app/dispatcher.hpp"

namespace qv {
namespace {

using testing::WalletFolder;
using Holding = OneHolderLock::Holding;

std::chrono::milliseconds deadline() { return testing::scaled(std::chrono::seconds(20)); }

// Answers of dispatched calls, by the index in which they were dispatched.
class Answers {
 public:
  explicit Answers(std::size_t count) : answers_(count) {}

  Dispatcher::AnswerHandle handle(std::size_t index) {
    return [this, index](CommandAnswer answer) {
      std::lock_guard guard(mutex_);
      answers_[index] = std::move(answer);
      ++count_;
      changed_.notify_all();
    };
  }
  // Waits until `index` has its answer; false at the deadline.
  bool wait_for(std::size_t index) {
    std::unique_lock guard(mutex_);
    return changed_.wait_for(guard, deadline(), [&] { return answers_[index].has_value(); });
  }
  bool wait_for_all() {
    std::unique_lock guard(mutex_);
    return changed_.wait_for(guard, deadline(), [&] { return count_ == answers_.size(); });
  }
  bool has(std::size_t index) {
    std::lock_guard guard(mutex_);
    return answers_[index].has_value();
  }
  std::size_t count() {
    std::lock_guard guard(mutex_);
    return count_;
  }
  std::string text(std::size_t index) {
    std::lock_guard guard(mutex_);
    const auto& answer = answers_[index];
    if (!answer) return "<no answer>";
    return *answer ? std::string(answer->value().view()) : "error: " + answer->error();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::optional<CommandAnswer>> answers_;
  std::size_t count_ = 0;
};

class CommandLocksTest : public ::testing::Test {
 protected:
  void dispatch(Dispatcher& dispatcher, Answers& answers, std::size_t index, std::string_view name, Json payload) {
    ASSERT_TRUE(dispatcher.dispatch_command(name, std::move(payload), answers.handle(index))) << name;
  }

  WalletFolder wallet_;
  ShellServices shell_{[] {}};
};

TEST_F(CommandLocksTest, CallsWaitingForALockTakeNoPoolThread) {
  const std::size_t waiting = 200;
  Answers answers(waiting + 2);  // outlives the pool, which waits for its running calls
  WorkerPool pool;               // 64 threads at most
  Dispatcher dispatcher{wallet_.state(), shell_, pool};
  Holding held = wallet_.state().address_book_lock.hold();
  for (std::size_t i = 0; i < waiting; ++i) dispatch(dispatcher, answers, i, "read_address_book", Json::object());
  // Another store's command and a command without a lock still get a thread at once.
  dispatch(dispatcher, answers, waiting, "read_storage_labels", Json::object());
  dispatch(dispatcher, answers, waiting + 1, "active_wallet", Json::object());
  ASSERT_TRUE(answers.wait_for(waiting));
  ASSERT_TRUE(answers.wait_for(waiting + 1));
  EXPECT_EQ(answers.text(waiting), R"("{\"labels\":{}}")");
  EXPECT_EQ(answers.count(), 2u);
  EXPECT_EQ(wallet_.state().address_book_lock.waiting(), waiting);

  held = Holding();
  ASSERT_TRUE(answers.wait_for_all());
  for (std::size_t i = 0; i < waiting; ++i) EXPECT_EQ(answers.text(i), R"("{\"entries\":{}}")") << i;
}

TEST_F(CommandLocksTest, WaitingCallsRunInTheOrderInWhichTheyWereMade) {
  // Writes and reads queued alternately: each read answers what the write just before it
  // stored, which only holds when the lock serves them in order.
  const std::size_t pairs = 60;
  Answers answers(2 * pairs);
  WorkerPool pool;
  Dispatcher dispatcher{wallet_.state(), shell_, pool};
  Holding held = wallet_.state().address_book_lock.hold();
  for (std::size_t i = 0; i < pairs; ++i) {
    const Json book = Json::array({i});
    dispatch(dispatcher, answers, 2 * i, "write_address_book", {{"addressBookJson", book.dump()}});
    dispatch(dispatcher, answers, 2 * i + 1, "read_address_book", Json::object());
  }
  held = Holding();
  ASSERT_TRUE(answers.wait_for_all());
  for (std::size_t i = 0; i < pairs; ++i) {
    EXPECT_EQ(answers.text(2 * i), "null");
    std::string stored = R"("[\n  )";  // the answer is the file's text as a JSON string
    stored.append(std::to_string(i)).append(R"(\n]")");
    EXPECT_EQ(answers.text(2 * i + 1), stored) << i;
  }
}

TEST_F(CommandLocksTest, EachCommandWaitsForItsOwnLockOnly) {
  // One pool thread: a command that waited for its lock on a thread would keep the command
  // without a lock that is dispatched after it from ever running.
  WalletState& state = wallet_.state();
  struct Case {
    const char* name;
    Json payload;
    OneHolderLock* lock;  // null: none
  };
  const std::vector<Case> cases = {
      {"read_local_transaction_cache", Json::object(), &state.history_lock},
      {"write_local_transaction_cache", {{"cacheJson", "{}"}}, &state.history_lock},
      {"read_local_transaction_index", Json::object(), &state.history_lock},
      {"write_local_transaction_index", {{"indexJson", "{}"}}, &state.history_lock},
      {"read_local_transaction_index", {{"segment", 1}}, &state.history_lock},
      {"write_local_transaction_index", {{"indexJson", "{}"}, {"segment", 1}}, &state.history_lock},
      {"read_local_transaction_record", {{"fileName", "00000001.json"}}, &state.history_lock},
      {"write_local_transaction_record", {{"fileName", "00000001.json"}, {"recordJson", "{}"}}, &state.history_lock},
      {"clear_wallet_cache", {{"cacheKind", " History "}}, &state.history_lock},
      {"read_nft_cache", {{"nftName", "dragon"}, {"series", 1}}, &state.nft_cache_lock},
      {"write_nft_cache",
       {{"nftName", "dragon"}, {"series", 1}, {"detailJson", "{}"}, {"metadataJson", "{}"}, {"imageUrl", ""}},
       &state.nft_cache_lock},
      {"prune_nft_cache", {{"keepKeys", Json::array()}}, &state.nft_cache_lock},
      {"clear_wallet_cache", {{"cacheKind", "nft"}}, &state.nft_cache_lock},
      {"clear_wallet_cache", {{"cacheKind", "NFT_MEDIA"}}, &state.nft_cache_lock},
      {"clear_wallet_cache", {{"cacheKind", "nft_images"}}, &state.nft_cache_lock},
      {"clear_wallet_cache", {{"cacheKind", "nft_details"}}, &state.nft_cache_lock},
      {"read_address_book", Json::object(), &state.address_book_lock},
      {"write_address_book", {{"addressBookJson", "{}"}}, &state.address_book_lock},
      {"clear_wallet_cache", {{"cacheKind", "address_book"}}, &state.address_book_lock},
      {"read_storage_labels", Json::object(), &state.storage_labels_lock},
      {"write_storage_labels", {{"storageLabelsJson", "{}"}}, &state.storage_labels_lock},
      // Refused before any lock: an unknown kind and a kind that is no text.
      {"clear_wallet_cache", {{"cacheKind", "nft_metadata"}}, nullptr},
      {"clear_wallet_cache", {{"cacheKind", 5}}, nullptr},
  };
  std::vector<std::unique_ptr<Answers>> answers_of_lock;
  WorkerPool pool{1};
  Dispatcher dispatcher{state, shell_, pool};
  for (OneHolderLock* lock :
       {&state.history_lock, &state.nft_cache_lock, &state.address_book_lock, &state.storage_labels_lock}) {
    Answers& answers = *answers_of_lock.emplace_back(std::make_unique<Answers>(cases.size() + 1));
    Holding held = lock->hold();
    for (std::size_t i = 0; i < cases.size(); ++i) dispatch(dispatcher, answers, i, cases[i].name, cases[i].payload);
    dispatch(dispatcher, answers, cases.size(), "active_wallet", Json::object());
    ASSERT_TRUE(answers.wait_for(cases.size()));
    for (std::size_t i = 0; i < cases.size(); ++i) {
      if (cases[i].lock != lock) {
        EXPECT_TRUE(answers.wait_for(i)) << cases[i].name << " " << cases[i].payload.dump();
      }
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
      if (cases[i].lock == lock) {
        EXPECT_FALSE(answers.has(i)) << cases[i].name << " " << cases[i].payload.dump();
      }
    }
    held = Holding();
    ASSERT_TRUE(answers.wait_for_all());
  }
}

// Bodies for entries of the test's own, run through the dispatcher's async road.
std::atomic<int>* body_runs = nullptr;
std::shared_future<void>* body_gate = nullptr;
std::promise<void>* body_started = nullptr;

Status throwing_body() {
  ++*body_runs;
  throw std::runtime_error("boom");
}

Status gated_body() {
  body_started->set_value();
  body_gate->wait();
  return {};
}

TEST_F(CommandLocksTest, ACallThatThrowsWhileHoldingItsLockHandsItOn) {
  std::atomic<int> runs{0};
  body_runs = &runs;
  const CommandEntry throwing{"throwing", CommandMode::async, command_handler<&throwing_body>(),
                              [](WalletState& state, const Json&) { return &state.history_lock; }};
  Answers answers(3);
  WorkerPool pool;
  Dispatcher dispatcher{wallet_.state(), shell_, pool};
  {
    Holding held = wallet_.state().history_lock.hold();
    dispatcher.run_async(throwing, Json::object(), answers.handle(0));
    dispatcher.run_async(throwing, Json::object(), answers.handle(1));
    dispatch(dispatcher, answers, 2, "read_local_transaction_index", Json::object());
  }
  ASSERT_TRUE(answers.wait_for_all());
  EXPECT_EQ(answers.text(0), "error: throwing failed: boom");
  EXPECT_EQ(answers.text(1), "error: throwing failed: boom");
  EXPECT_EQ(answers.text(2), R"("{}")");
  EXPECT_EQ(runs.load(), 2);
  bool free = false;
  wallet_.state().history_lock.acquire([&free](Holding) { free = true; });
  EXPECT_TRUE(free);
}

TEST_F(CommandLocksTest, StoppingThePoolWithCallsQueuedOnLocksEndsAndFreesTheLocks) {
  // One thread, busy with a call that holds the history lock. Behind it: a call that already
  // holds the NFT cache lock but still waits for the thread, and 200 calls queued on each
  // lock. The pool is stopped, and only once it has dropped its queued tasks does the busy
  // call end: each lock is then handed along its queue to calls the pool refuses.
  WalletState& state = wallet_.state();
  std::promise<void> opened;
  std::shared_future<void> gate = opened.get_future().share();
  std::promise<void> started;
  body_gate = &gate;
  body_started = &started;
  const CommandEntry gated{"gated", CommandMode::async, command_handler<&gated_body>(),
                           [](WalletState& held_state, const Json&) { return &held_state.history_lock; }};
  Answers answers(402);
  auto pool = std::make_unique<WorkerPool>(1);
  Dispatcher dispatcher{state, shell_, *pool};
  dispatcher.run_async(gated, Json::object(), answers.handle(0));
  ASSERT_EQ(started.get_future().wait_for(deadline()), std::future_status::ready);
  dispatch(dispatcher, answers, 1, "read_nft_cache", {{"nftName", "dragon"}, {"series", 1}});
  for (std::size_t i = 0; i < 200; ++i) {
    dispatch(dispatcher, answers, 2 + i, "read_local_transaction_index", Json::object());
    dispatch(dispatcher, answers, 202 + i, "prune_nft_cache", {{"keepKeys", Json::array()}});
  }
  ASSERT_EQ(state.history_lock.waiting(), 200u);
  ASSERT_EQ(state.nft_cache_lock.waiting(), 200u);
  // Opens the gate when the stopping pool drops this task.
  std::shared_ptr<void> on_drop(nullptr, [&opened](void*) { opened.set_value(); });
  pool->submit([on_drop] {});
  on_drop.reset();

  auto stopped = std::make_shared<std::promise<void>>();
  auto stopped_future = stopped->get_future();
  std::thread stopper([&pool, stopped] {
    pool.reset();
    stopped->set_value();
  });
  if (stopped_future.wait_for(deadline()) != std::future_status::ready) {
    stopper.detach();
    FAIL() << "the pool did not stop";
  }
  stopper.join();
  EXPECT_EQ(answers.text(0), "null");
  // Every call the stopping pool dropped is answered all the same.
  ASSERT_TRUE(answers.wait_for_all());
  EXPECT_EQ(answers.text(1), "error: read_nft_cache failed: the wallet is closing.");
  EXPECT_EQ(answers.text(2), "error: read_local_transaction_index failed: the wallet is closing.");
  EXPECT_EQ(answers.text(401), "error: prune_nft_cache failed: the wallet is closing.");
  for (OneHolderLock* lock : {&state.history_lock, &state.nft_cache_lock}) {
    EXPECT_EQ(lock->waiting(), 0u);
    bool free = false;
    lock->acquire([&free](Holding) { free = true; });
    EXPECT_TRUE(free);
  }
}

}  // namespace
}  // namespace qv
