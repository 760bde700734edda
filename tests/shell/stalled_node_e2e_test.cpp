// A node that accepts connections and never answers, in the real window: hundreds of node
// calls to it left in flight must not hold up the window's own commands, the lock, the
// settings or the stores, and once the wallet is locked and loaded again nothing asked before
// reaches a node: the stalled node sees no new connection, and a good node is answered after
// at most the one exchange that was under way.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "common/little_endian.hpp"
#include "config/request_codes.hpp"
#include "fake_node/fake_node.hpp"
#include "shell/page_window.hpp"
#include "support/test_time.hpp"

namespace qv {
namespace {

using testing::Bytes;
using testing::scaled;

// Starts `count` block-height calls to `node` without waiting for them; the page counts their
// answers in window.stalled.
constexpr const char* kStartStalledCalls = R"JS(
  window.stalled = { answered: 0 };
  for (let i = 0; i < arguments[1]; ++i) {
    const settle = () => { window.stalled.answered++; };
    window.__QV__.core.invoke('current_block_height', { broadcastNode: arguments[0] }).then(settle, settle);
  }
  return arguments[1];
)JS";

// Calls `name` and answers {ms, value} or {ms, refused}, timed in the page (an answer with an
// "error" key would read as the driver's own failure).
constexpr const char* kTimedInvoke = R"JS(
  const done = arguments[arguments.length - 1];
  const start = performance.now();
  window.__QV__.core.invoke(arguments[0], arguments[1]).then(
      (value) => done({ ms: performance.now() - start, value }),
      (error) => done({ ms: performance.now() - start, refused: String(error) }));
)JS";

// The exchange limit of one node request (connection, handshake and reply each wait at most
// this long), and the gap before a foreground request.
constexpr auto kExchangeLimit = std::chrono::seconds(10);
constexpr auto kForegroundGap = std::chrono::milliseconds(50);

class StalledNodeTest : public PageTest {
 protected:
  void before_start() override {
    stalled_.set_handshake(testing::HandshakeScenario::stall);
    Bytes height;
    append_little_endian<std::uint32_t>(height, 1000);
    node_.set_reply(kRequestBlockHeight, height);
  }

  Json timed(const std::string& name, const Json& arguments = Json::object()) {
    auto answer = session_->execute_async(kTimedInvoke, Json::array({name, arguments}));
    EXPECT_TRUE(answer.has_value()) << name << ": " << answer.error();
    return answer.value_or(Json::object());
  }

  // The window's commands, the settings and a store read answer while the calls wait.
  void expect_answering_beside_the_stalled_calls() {
    const double bound = static_cast<double>(scaled(std::chrono::seconds(5)).count());
    // The store is read before the lock, while the wallet is open (after it, it answers that
    // no wallet is loaded: an answer too).
    for (const char* name : {"get_app_status", "read_gui_settings", "read_address_book", "lock_wallet"}) {
      const Json answer = timed(name);
      EXPECT_LT(answer.value("ms", 1e9), bound) << name << ": " << answer.dump();
      if (std::string(name) != "read_address_book") {
        EXPECT_FALSE(answer.contains("refused")) << name << ": " << answer.dump();
      }
    }
  }

  // Loads the wallet again, then asks the good node: it answers after at most the exchange
  // with the stalled node that was under way, and the stalled node sees no connection begin.
  void expect_a_clean_start_after_loading(const Json& wallet) {
    const Json loaded = invoke("load_wallet", {{"walletPath", wallet["wallet_path"]}, {"walletKey", "stalled key"}});
    ASSERT_FALSE(loaded.contains("error")) << loaded.dump();
    const std::size_t connections_at_load = stalled_.connection_count();
    const Json height = timed("current_block_height", {{"broadcastNode", node_.address()}});
    EXPECT_EQ(height.value("value", Json()), 1000) << height.dump();
    EXPECT_LT(height.value("ms", 1e9), static_cast<double>(scaled(kExchangeLimit + kForegroundGap + std::chrono::seconds(5)).count()))
        << height.dump();
    std::this_thread::sleep_for(scaled(std::chrono::seconds(1)));
    EXPECT_EQ(stalled_.connection_count(), connections_at_load) << "a call asked before the load reached the stalled node";
  }

  Json create_wallet_and_stall(int calls) {
    const Json wallet =
        invoke("create_wallet", {{"network", "testnet"}, {"walletName", "stalled"}, {"walletKey", "stalled key"}});
    EXPECT_FALSE(wallet.contains("error")) << wallet.dump();
    EXPECT_EQ(js(kStartStalledCalls, Json::array({stalled_.address(), calls})), calls);
    // Let the calls reach the back end and the first exchange begin.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_GE(stalled_.connection_count(), 1u);
    return wallet;
  }

  testing::FakeNode stalled_;
};

constexpr int kCallsInFlight = 300;

TEST_F(StalledNodeTest, CallsToANodeThatNeverAnswersHoldUpNothingAndEndWithTheLock) {
  const Json wallet = create_wallet_and_stall(kCallsInFlight);
  expect_answering_beside_the_stalled_calls();
  expect_a_clean_start_after_loading(wallet);
}

TEST_F(StalledNodeTest, TheSameWithThePageReloadedBeforeTheLoad) {
  const Json wallet = create_wallet_and_stall(kCallsInFlight);
  expect_answering_beside_the_stalled_calls();
  ASSERT_TRUE(session_->execute("location.reload(); return 1;"));
  ASSERT_TRUE(session_->wait_for("return !!(window.__QV__ && !window.stalled);", true, scaled(std::chrono::seconds(20))));
  expect_answering_beside_the_stalled_calls();
  expect_a_clean_start_after_loading(wallet);
}

}  // namespace
}  // namespace qv
