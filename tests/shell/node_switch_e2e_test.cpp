// Leaving a node that never answers, in the real window, against three nodes: a good one, one
// that answers every handshake with an error, one that accepts the connection and never
// answers its handshake. The wallet opens on the good node; the user picks the error node, then
// the stalling one, then the good one again (once with the node dialog closed, once with it
// open). After that choice the good node is asked at once and answers within the time one
// exchange with the stalling node can still take; the stalling node gets no connection beyond
// the one request the page had on its way to it; the side bar, the dashboard's cards and the
// dialog show the good node's state, and read "Checking…" until it answers, never an answer of
// the nodes left behind. The times from the choice to each request and each change on the
// screen are printed: they are measured, not asserted (the bounds wait for outcomes).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/little_endian.hpp"
#include "config/request_codes.hpp"
#include "fake_node/chain_replies.hpp"
#include "fake_node/fake_node.hpp"
#include "shell/page_window.hpp"
#include "support/test_time.hpp"

namespace qv {
namespace {

using testing::Bytes;
using testing::FakeNode;
using testing::scaled;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kTip = 1000;

// Records, from the moment it is started, when each node gets a connection (the good node:
// each request and its code), so that the time of every request after a choice can be told.
class ArrivalLog {
 public:
  ArrivalLog(const FakeNode& good, const FakeNode& stalled, const FakeNode& error)
      : good_(good), stalled_(stalled), error_(error) {}
  ~ArrivalLog() { stop(); }

  void start(Clock::time_point zero) {
    zero_ = zero;
    good_seen_ = good_.requests().size();
    stalled_seen_ = stalled_.connection_count();
    error_seen_ = error_.connection_count();
    sampler_ = std::thread([this] {
      while (!stopping_) {
        sample();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  void stop() {
    stopping_ = true;
    if (sampler_.joinable()) sampler_.join();
  }
  struct Arrival {
    long long ms;
    std::string what;
  };
  std::vector<Arrival> arrivals() const {
    std::lock_guard lock(mutex_);
    return arrivals_;
  }
  long long first_good_request_ms() const {
    std::lock_guard lock(mutex_);
    for (const Arrival& arrival : arrivals_) {
      if (arrival.what.rfind("good", 0) == 0) return arrival.ms;
    }
    return -1;
  }

 private:
  void sample() {
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - zero_).count();
    const auto requests = good_.requests();
    std::lock_guard lock(mutex_);
    for (; good_seen_ < requests.size(); ++good_seen_) {
      arrivals_.push_back({ms, "good node: request code " + std::to_string(requests[good_seen_].code)});
    }
    for (const std::size_t now = stalled_.connection_count(); stalled_seen_ < now; ++stalled_seen_) {
      arrivals_.push_back({ms, "stalling node: connection"});
    }
    for (const std::size_t now = error_.connection_count(); error_seen_ < now; ++error_seen_) {
      arrivals_.push_back({ms, "error node: connection"});
    }
  }

  const FakeNode& good_;
  const FakeNode& stalled_;
  const FakeNode& error_;
  Clock::time_point zero_;
  std::size_t good_seen_ = 0;
  std::size_t stalled_seen_ = 0;
  std::size_t error_seen_ = 0;
  mutable std::mutex mutex_;
  std::vector<Arrival> arrivals_;
  std::atomic<bool> stopping_{false};
  std::thread sampler_;
};

// Records every text the side bar and the dashboard's cards show from now on, with the page's
// time since the call, then chooses the node arguments[0] in the top bar as a user would, and
// answers what they show right after the choice.
constexpr const char* kChooseNodeAndWatch = R"JS(
  const hooks = ["bridge-status", "vqz-balance", "balance-status", "recent-transactions-state", "node-info-node",
                 "node-info-height", "node-info-last-checked"];
  const read = (name) => name === "registration" ? document.querySelector(".registration-badge").textContent
                                                 : document.querySelector(`[data-${name}]`).textContent;
  window.__qvNodeWatch?.disconnect();
  window.__qvShown = [];
  const zero = performance.now();
  const last = {};
  const note = () => {
    for (const name of [...hooks, "registration"]) {
      const text = read(name);
      if (last[name] === text) continue;
      last[name] = text;
      window.__qvShown.push({ ms: Math.round(performance.now() - zero), name, text });
    }
  };
  window.__qvNodeWatch = new MutationObserver(note);
  window.__qvNodeWatch.observe(document.body, { childList: true, characterData: true, subtree: true });
  const select = document.querySelector("[data-broadcast-node]");
  select.value = arguments[0];
  select.dispatchEvent(new Event("change", { bubbles: true }));
  window.__qvShown = [];
  for (const name of Object.keys(last)) delete last[name];
  note();
  return Object.fromEntries(window.__qvShown.map((entry) => [entry.name, entry.text]));
)JS";

class NodeSwitchTest : public PageTest {
 protected:
  void before_start() override {
    Bytes info = {4, 't', 'e', 's', 't', 'n', 'e', 't'};
    append_little_endian<std::uint32_t>(info, 1700000000);
    info.insert(info.end(), {'v', 'q', 'z', 't'});
    append_little_endian<std::uint32_t>(info, kTip);
    append_little_endian<std::uint64_t>(info, 123456);
    append_little_endian<std::uint32_t>(info, 98765);
    append_little_endian<std::uint32_t>(info, 3);
    append_little_endian<std::uint64_t>(info, 250000);
    node_.set_reply(kRequestNetworkInfo, info);
    Bytes height;
    append_little_endian<std::uint32_t>(height, kTip);
    node_.set_reply(kRequestBlockHeight, height);
    node_.set_reply_text(kRequestRegistrationStatus, "1");
    node_.set_reply(kRequestAddressBalances, testing::balances_reply({{"vqzt", 0, 250000000}}));
    node_.set_reply(kRequestTokenList, testing::token_list_reply({"gold"}));
    node_.set_reply(kRequestNftList, testing::nft_list_reply({}));
    Bytes no_history;
    append_little_endian<std::uint32_t>(no_history, 0);
    node_.set_reply(kRequestLatestAddressTransactions, no_history);
    node_.set_reply(kRequestPagedAddressHistory, no_history);
    error_.set_handshake(testing::HandshakeScenario::error_text_then_close);
    stalled_.set_handshake(testing::HandshakeScenario::stall);

    // The three nodes of the top bar, the good one first.
    std::string text = read_text(settings_);
    const std::string first = "PIGGYBACK_1";
    const std::size_t line_end = text.find('\n', text.find(first));
    ASSERT_NE(line_end, std::string::npos);
    text.insert(line_end + 1, "PIGGYBACK_2          = \"" + error_.address() + "\"\nPIGGYBACK_3          = \"" +
                                  stalled_.address() + "\"\n");
    std::ofstream(settings_) << text;
  }

  std::string text_of(const std::string& hook) {
    return js("return document.querySelector(arguments[0]).textContent;", Json::array({"[data-" + hook + "]"}))
        .get<std::string>();
  }
  std::size_t pending_to(const FakeNode& node) {
    return js("return nodeGates.get(arguments[0])?.pending ?? 0;", Json::array({node.address()})).get<std::size_t>();
  }
  Json choose(const FakeNode& node) { return js(kChooseNodeAndWatch, Json::array({node.address()})); }
  // The balance card's status while it waits for a node: the page's texts for a balance not
  // yet known (the dashboard shown refreshes at once, which reads "Refreshing balances...").
  static void expect_balance_waiting(const Json& shown) {
    const std::string status = shown.value("balance-status", "");
    EXPECT_TRUE(status == "Checking balances for this wallet." || status == "Refreshing balances...") << shown.dump();
  }

  void open_on_the_good_node(bool dialog) {
    create_wallet("Main", "key one");
    ASSERT_TRUE(wait("return document.querySelector('.registration-badge').textContent;", "Registered"));
    ASSERT_TRUE(wait("return document.querySelector('[data-vqz-balance]').textContent;", "2.5 VQZT"));
    ASSERT_TRUE(wait("return document.querySelector('[data-bridge-status]').textContent;", "Testnet / vqzt connected"));
    ASSERT_TRUE(wait("return document.querySelector('[data-recent-transactions-state]').textContent;",
                     "No transactions found."));
    EXPECT_EQ(js("return [...document.querySelector('[data-broadcast-node]').options].map((o) => o.value);"),
              Json::array({node_.address(), error_.address(), stalled_.address()}));
    if (dialog) {
      click("[data-node-info]");
      ASSERT_TRUE(wait("return document.querySelector('[data-node-info-height]').textContent;",
                       js("return (1000).toLocaleString();")));
    }
  }

  // The error node: its own failure shows, from it, and the card's value no longer waits.
  void visit_the_error_node(const std::string& shots = "") {
    const Json shown = choose(error_);
    EXPECT_EQ(shown.value("bridge-status", ""), "Checking…") << shown.dump();
    EXPECT_EQ(shown.value("vqz-balance", ""), "Checking…") << shown.dump();
    ASSERT_TRUE(wait("const line = document.querySelector('[data-balance-status]');"
                     "return line.classList.contains('error') && line.textContent.includes('error');",
                     true, 30s))
        << text_of("balance-status");
    EXPECT_EQ(text_of("vqz-balance"), "--") << text_of("balance-status");
    if (!shots.empty()) screenshots(shots);
  }
  // The card's value beside its status line: "--" once the lookup of the node failed, else
  // "Checking…" while it waits. Both read at once.
  void expect_value_beside_status() {
    const Json card = js("const line = document.querySelector('[data-balance-status]');"
                         "return [document.querySelector('[data-vqz-balance]').textContent, line.classList.contains('error'), line.textContent];");
    EXPECT_EQ(card[0], card[1] == true ? "--" : "Checking…") << card.dump();
  }

  // The stalling node: nothing of the nodes before stays; the page keeps at most one request
  // on its way to it. Left once its first exchange has failed and the next is on its way.
  void stay_on_the_stalling_node(const std::string& shots = "") {
    ArrivalLog log(node_, stalled_, error_);
    log.start(Clock::now());
    const Json shown = choose(stalled_);
    EXPECT_EQ(shown.value("bridge-status", ""), "Checking…") << shown.dump();
    EXPECT_EQ(shown.value("vqz-balance", ""), "Checking…") << shown.dump();
    expect_balance_waiting(shown);
    if (!shots.empty()) screenshots(shots);
    const auto until = Clock::now() + scaled(std::chrono::seconds(40));
    std::size_t most_pending = 0;
    while (Clock::now() < until && stalled_.connection_count() < 2) {
      most_pending = std::max(most_pending, pending_to(stalled_));
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_GE(stalled_.connection_count(), 2u) << "the page asked the stalling node once only";
    EXPECT_LE(most_pending, 1u) << "more than one request on its way to a node that has not answered";
    expect_value_beside_status();
    log.stop();
    std::cout << "From the choice of the stalling node:\n";
    for (const auto& arrival : log.arrivals()) std::cout << "  +" << arrival.ms << " ms  " << arrival.what << "\n";
  }

  // Back to the good node, measured from the choice.
  void back_to_the_good_node(bool dialog, const std::string& shots) {
    ArrivalLog log(node_, stalled_, error_);
    const std::size_t stalled_before = stalled_.connection_count();
    const std::size_t in_flight = pending_to(stalled_);
    const auto chosen_at = Clock::now();
    log.start(chosen_at);
    const Json shown = choose(node_);
    EXPECT_EQ(shown.value("bridge-status", ""), "Checking…") << shown.dump();
    EXPECT_EQ(shown.value("vqz-balance", ""), "Checking…") << shown.dump();
    expect_balance_waiting(shown);
    EXPECT_LE(in_flight, 1u);

    // The good node's own state, whatever the order of its answers.
    const auto limit = 60s;
    EXPECT_TRUE(wait("return document.querySelector('[data-bridge-status]').textContent;", "Testnet / vqzt connected", limit));
    EXPECT_TRUE(wait("return document.querySelector('[data-vqz-balance]').textContent;", "2.5 VQZT", limit));
    EXPECT_TRUE(wait("return document.querySelector('[data-balance-status]').textContent.startsWith('Updated ');", true, limit));
    EXPECT_TRUE(wait("return document.querySelector('[data-recent-transactions-state]').textContent;",
                     "No transactions found.", limit));
    EXPECT_EQ(js("return document.querySelector('.registration-badge').textContent;"), "Registered");
    if (dialog) {
      EXPECT_TRUE(wait("return document.querySelector('[data-node-info-height]').textContent;",
                       js("return (1000).toLocaleString();"), limit));
      EXPECT_EQ(text_of("node-info-node"), node_.address());
    }
    const long long good_shown_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - chosen_at).count();

    // What an exchange with the stalling node still under way can take (its handshake limit
    // after the back-off of its failures so far), with a margin: no connection begins later.
    std::this_thread::sleep_until(chosen_at + scaled(std::chrono::seconds(25)));
    log.stop();
    EXPECT_LE(stalled_.connection_count(), stalled_before + in_flight)
        << "the stalling node got a connection after it was left";
    EXPECT_GE(log.first_good_request_ms(), 0) << "the good node was not asked";

    // Nothing the side bar or the cards showed after the choice came from the nodes left.
    const Json changes = js("return window.__qvShown;");
    std::cout << "From the choice of the good node (" << (dialog ? "node dialog open" : "node dialog closed") << "):\n";
    for (const auto& arrival : log.arrivals()) std::cout << "  +" << arrival.ms << " ms  " << arrival.what << "\n";
    for (const Json& change : changes) {
      const std::string text = change["text"].get<std::string>();
      std::cout << "  +" << change["ms"].get<long long>() << " ms  page " << change["name"].get<std::string>()
                << ": " << text << "\n";
      EXPECT_EQ(text.find("Timed out"), std::string::npos) << change.dump();
      EXPECT_EQ(text.find("error:"), std::string::npos) << change.dump();
      EXPECT_EQ(text.find("disconnected"), std::string::npos) << change.dump();
      if (dialog && change["name"] == "node-info-node") {
        EXPECT_EQ(text, node_.address());
      }
    }
    std::cout << "  first request to the good node: +" << log.first_good_request_ms() << " ms; its state shown by +"
              << good_shown_ms << " ms\n";
    screenshots(shots);
  }

  FakeNode error_;
  FakeNode stalled_;
};

TEST_F(NodeSwitchTest, BackToTheGoodNodeAfterTheStallingOne) {
  open_on_the_good_node(false);
  visit_the_error_node("node_switch_failed");
  stay_on_the_stalling_node("node_switch_waiting");
  back_to_the_good_node(false, "node_switch_dashboard");
}

TEST_F(NodeSwitchTest, TheSameWithTheNodeDialogOpen) {
  open_on_the_good_node(true);
  visit_the_error_node();
  stay_on_the_stalling_node();
  back_to_the_good_node(true, "node_switch_dialog");
}

}  // namespace
}  // namespace qv
