// Calls through the dispatcher while a node accepts connections and never answers: calls that
// wait for that node hold no thread, so every other call still answers, and once the wallet
// is locked or another one is loaded, nothing asked before reaches a node.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "config/request_codes.hpp"
#include "config/settings_location.hpp"
#include "fake_node/fake_node.hpp"
#include "fake_node/node_test_wallet.hpp"
#include "platform/worker_pool.hpp"
#include "support/temporary_folder.hpp"
#include "support/test_time.hpp"
#include "wallet_app/dispatcher.hpp"
#include "wallet_app/wallet_files/settings_template.hpp"
#include "wallet_app/wallet_state.hpp"

namespace qv {
namespace {

using namespace std::chrono_literals;
using testing::FakeNode;
using testing::ReplyScenario;

constexpr std::size_t kCalls = 300;

// Answers by call number, waited for with a deadline.
class Answers {
 public:
  Dispatcher::AnswerHandle handle(std::size_t index) {
    std::lock_guard guard(mutex_);
    if (answers_.size() <= index) answers_.resize(index + 1);
    ++handed_;
    return [this, index](CommandAnswer answer) {
      std::lock_guard guard(mutex_);
      answers_[index] = answer ? std::string(answer->view()) : "error: " + answer.error();
      ++count_;
      changed_.notify_all();
    };
  }
  std::optional<std::string> wait_for(std::size_t index, std::chrono::milliseconds limit) {
    std::unique_lock guard(mutex_);
    changed_.wait_for(guard, testing::scaled(limit), [&] { return answers_[index].has_value(); });
    return answers_[index];
  }
  bool wait_for_count(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock guard(mutex_);
    return changed_.wait_for(guard, testing::scaled(limit), [&] { return count_ >= count; });
  }
  // Every handle given out has its answer.
  bool wait_for_all(std::chrono::milliseconds limit) {
    std::unique_lock guard(mutex_);
    return changed_.wait_for(guard, testing::scaled(limit), [&] { return count_ >= handed_; });
  }
  std::vector<std::string> texts(std::size_t first, std::size_t end) {
    std::lock_guard guard(mutex_);
    std::vector<std::string> result;
    for (std::size_t i = first; i < end; ++i) result.push_back(answers_[i].value_or("<none>"));
    return result;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::optional<std::string>> answers_;
  std::size_t count_ = 0;
  std::size_t handed_ = 0;
};

// Exchanges that give up reading after 1 s, so a silent node costs the test little time.
WalletRpcScheduler::Hooks short_reads() {
  WalletRpcScheduler::Hooks hooks;
  hooks.exchange = [](const WalletRpcRequest& request) {
    ExchangeLimits limits;
    limits.read = 1s;
    limits.handshake_answer = 1s;
    return run_wallet_rpc_request(request, limits);
  };
  return hooks;
}

class StalledNodeDispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_settings_path(folder.write("settings.ini", gui_settings_template(folder.path().string(), "203.0.113.7", "pw")));
    ASSERT_TRUE(state.set_active(testing::node_test_wallet()));
    silent.set_reply_scenario(ReplyScenario::stall_before_header);
  }

  void ask_block_heights(std::size_t first, std::size_t count) {
    for (std::size_t i = first; i < first + count; ++i) {
      ASSERT_TRUE(dispatcher.dispatch_command("current_block_height", Json{{"broadcastNode", silent.address()}},
                                              answers.handle(i)));
    }
  }

  // Waits until the silent node has the first of the calls in exchange.
  void wait_for_first_exchange() { ASSERT_TRUE(silent.wait_for_requests(1, 10000ms)); }

  // Every call ends before the pools and the state go: the lock cancels what still waits.
  void TearDown() override {
    ASSERT_TRUE(dispatcher.dispatch_command("lock_wallet", Json::object(), answers.handle(kTeardownLock)));
    EXPECT_TRUE(answers.wait_for_all(20000ms));
  }

  static constexpr std::size_t kTeardownLock = 1000;

  Answers answers;  // first: it outlives every call
  testing::TemporaryFolder folder{"qv-stalled"};
  WalletState state{short_reads()};
  ShellServices shell;
  // Few threads on purpose: a waiting call that held one would leave none for the others.
  WorkerPool pool{2};
  WorkerPool outside_pool{2};
  Dispatcher dispatcher{state, shell, pool, outside_pool};
  FakeNode silent;
};

TEST_F(StalledNodeDispatchTest, CallsWaitingForASilentNodeLeaveEveryOtherCallAnswering) {
  ask_block_heights(0, kCalls);
  wait_for_first_exchange();

  // A local call on each pool kind and one under a store lock, while 300 calls wait.
  ASSERT_TRUE(dispatcher.dispatch_command("read_gui_settings", Json::object(), answers.handle(kCalls)));
  ASSERT_TRUE(dispatcher.dispatch_command("read_address_book", Json::object(), answers.handle(kCalls + 1)));
  ASSERT_TRUE(dispatcher.dispatch_command("list_unbroadcast_transactions", Json::object(), answers.handle(kCalls + 2)));
  for (std::size_t i = kCalls; i < kCalls + 3; ++i) {
    const auto answer = answers.wait_for(i, 5000ms);
    ASSERT_TRUE(answer.has_value()) << "call " << i << " did not answer while node calls waited";
    EXPECT_EQ(answer->rfind("error:", 0), std::string::npos) << *answer;
  }
  EXPECT_EQ(silent.connection_count(), 1u) << "the queue sends one exchange at a time";
}

TEST_F(StalledNodeDispatchTest, NothingAskedBeforeALockReachesANode) {
  ask_block_heights(0, kCalls);
  wait_for_first_exchange();
  ASSERT_TRUE(dispatcher.dispatch_command("lock_wallet", Json::object(), answers.handle(kCalls)));
  EXPECT_EQ(answers.wait_for(kCalls, 1000ms), std::optional<std::string>("null")) << "the lock answers at once";

  // The exchange in progress ends by its read limit; every call behind it is cancelled.
  ASSERT_TRUE(answers.wait_for_count(kCalls + 1, 20000ms));
  const auto texts = answers.texts(0, kCalls);
  // Exactly one call was in exchange (the two pool threads may have queued any of the first
  // calls first): it fails by the read limit. The queued ones are cancelled; one whose body had
  // not run yet finds no wallet.
  std::size_t exchanged = 0;
  for (std::size_t i = 0; i < kCalls; ++i) {
    if (texts[i].rfind("error: Block height lookup failed: ", 0) == 0) {
      ++exchanged;
      continue;
    }
    ASSERT_TRUE(texts[i] == "error: Wallet RPC request was cancelled by wallet state change." ||
                texts[i] == "error: No wallet is loaded.")
        << "call " << i << ": " << texts[i];
  }
  EXPECT_EQ(exchanged, 1u);
  EXPECT_EQ(silent.connection_count(), 1u);
}

TEST_F(StalledNodeDispatchTest, ACallAskedBeforeAWalletLoadNeverUsesTheNewWallet) {
  // Asked in the session before the load, run after it: as if it had waited for a thread or
  // for its message to be read while the other wallet was loaded.
  const std::uint64_t before = dispatcher.session_generation();
  ASSERT_TRUE(state.set_active(testing::node_test_wallet()));
  FakeNode good;
  good.set_reply(static_cast<std::uint8_t>(kRequestBlockHeight), testing::Bytes{7, 0, 0, 0});
  ASSERT_TRUE(dispatcher.dispatch_command("current_block_height", Json{{"broadcastNode", good.address()}},
                                          answers.handle(0), before));
  EXPECT_EQ(answers.wait_for(0, 5000ms),
            std::optional<std::string>("error: Wallet RPC request was cancelled by wallet state change."));
  EXPECT_EQ(good.connection_count(), 0u);

  // Asked now, it goes through.
  ASSERT_TRUE(dispatcher.dispatch_command("current_block_height", Json{{"broadcastNode", good.address()}},
                                          answers.handle(1)));
  EXPECT_EQ(answers.wait_for(1, 10000ms), std::optional<std::string>("7"));
  EXPECT_EQ(good.connection_count(), 1u);
}

}  // namespace
}  // namespace qv
