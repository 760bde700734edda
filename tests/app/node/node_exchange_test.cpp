// One exchange against every misbehaviour of a node: each ends in its own text within its
// time limit, and a well-behaved node is served whatever the timing of its bytes.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>
#include <netinet/in.h>

#include <chrono>

#include "app/node/node_fixture.hpp"
#include "common/hex.hpp"
#include "config/request_codes.hpp"
#include "standalone_tools/connections/handshake.hpp"
#include "support/test_time.hpp"
#include "wallet_app/rpc_scheduler.hpp"
#include "wallet_app/shared_rpc.hpp"

namespace qv::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class NodeExchangeTest : public NodeTest {
 protected:
  // A quick exchange: 500 ms for each wait (stretched by the test time scale, like every
  // pause of the node below that is measured against it).
  Result<RpcPayload> exchange(std::uint64_t code = kRequestBlockHeight, std::string input = "",
                              std::string address = {}) {
    WalletRpcRequest request;
    request.input = std::move(input);
    request.public_key = wallet.wallet.public_key;
    request.private_key = wallet.wallet.private_key;
    request.error_label = "Block height lookup failed";
    request.node = *active_broadcast_socket(address.empty() ? node.address() : address);
    request.request_code = code;
    return run_wallet_rpc_request(request, limits_);
  }
  ExchangeLimits limits_ = quick_limits();
  static ExchangeLimits quick_limits() {
    ExchangeLimits limits;
    limits.connect = limits.read = limits.write = scaled(500ms);
    return limits;
  }
  std::string failure(HandshakeScenario scenario) {
    node.set_handshake(scenario);
    auto result = exchange();
    return result ? "succeeded" : result.error();
  }
  std::string failure(ReplyScenario scenario) {
    node.set_reply_scenario(scenario);
    auto result = exchange();
    return result ? "succeeded" : result.error();
  }
};

TEST_F(NodeExchangeTest, HandshakeRefusalsAndBadAnswers) {
  EXPECT_EQ(failure(HandshakeScenario::error_text_then_close), "Block height lookup failed: error: node refused the handshake");
  EXPECT_EQ(failure(HandshakeScenario::error_text_keep_open),
            "Block height lookup failed: Timed out waiting for handshake response");
  EXPECT_EQ(failure(HandshakeScenario::busy_notice_padded),
            "Block height lookup failed: The connection is already in the connection manager Please wait 10 minutes "
            "and try again");
  EXPECT_EQ(failure(HandshakeScenario::close_silently),
            "Block height lookup failed: Peer closed handshake without sending a response");
  EXPECT_EQ(failure(HandshakeScenario::stall), "Block height lookup failed: Timed out waiting for handshake response");
  EXPECT_EQ(failure(HandshakeScenario::wrong_marker), "Block height lookup failed: Handshake failed: Invalid response");
  EXPECT_EQ(failure(HandshakeScenario::bad_signature), "Block height lookup failed: Handshake failed: Invalid response");
  EXPECT_EQ(failure(HandshakeScenario::bad_key), "Block height lookup failed: Handshake returned an invalid public key");
  EXPECT_TRUE(node.requests().empty());
}

TEST_F(NodeExchangeTest, ShortNonTextAnswerIsShownWithItsBytes) {
  const std::string text = failure(HandshakeScenario::garbage);
  const std::string head = "Block height lookup failed: Incomplete handshake response: received 100 of 1565 bytes. Text='";
  ASSERT_EQ(text.rfind(head, 0), 0u) << text;
  const std::size_t hex_at = text.find("' Hex='");
  ASSERT_NE(hex_at, std::string::npos);
  const std::string hex = text.substr(hex_at + 7, text.size() - hex_at - 8);
  EXPECT_EQ(hex.size(), 200u);
  EXPECT_EQ(hex.substr(0, 2), "ff");
  EXPECT_EQ(text.back(), '\'');
  EXPECT_NE(text.find("\xEF\xBF\xBD"), std::string::npos);  // U+FFFD in the text part
}

TEST_F(NodeExchangeTest, ReplyFaults) {
  EXPECT_EQ(failure(ReplyScenario::stall_before_header), "Block height lookup failed: Timed out waiting for RPC reply header");
  EXPECT_EQ(failure(ReplyScenario::stall_in_payload), "Block height lookup failed: Timed out waiting for RPC reply payload");
  EXPECT_EQ(failure(ReplyScenario::close_after_header), "Block height lookup failed: early eof");
  EXPECT_EQ(failure(ReplyScenario::oversized_length),
            "Block height lookup failed: RPC reply payload too large: len=67108865 max=67108864");
}

TEST_F(NodeExchangeTest, SlowOrEagerNodesAreStillRead) {
  // Reads that succeed get room to spare: a pause of the node may last much longer than
  // asked on a busy machine, and only its relation to the read limit matters here.
  limits_.connect = limits_.read = limits_.write = scaled(2s);
  node.set_reply(2, {1, 2, 3, 4});
  node.set_trickle_pause(scaled(150ms));
  for (auto scenario : {ReplyScenario::trickle, ReplyScenario::extra_after_reply, ReplyScenario::attached_to_answer}) {
    node.set_reply_scenario(scenario);
    auto reply = exchange();
    ASSERT_TRUE(reply) << static_cast<int>(scenario) << ": " << reply.error();
    EXPECT_EQ(*reply, (Bytes{1, 2, 3, 4}));
  }
  // Each part of the answer arrives within the read limit, the whole of it does not.
  node.set_reply_scenario(ReplyScenario::normal);
  node.set_handshake(HandshakeScenario::trickle);
  node.set_trickle_pause(scaled(1s));
  auto reply = exchange();
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(*reply, (Bytes{1, 2, 3, 4}));

  node.set_handshake(HandshakeScenario::normal);
  node.set_reply(2, {});
  EXPECT_EQ(exchange().value(), Bytes{});
  node.set_reply(2, Bytes(3 * 1024 * 1024, 0x5A));
  EXPECT_EQ(exchange().value().size(), 3u * 1024 * 1024);
}

// A node that keeps every part within the read limit must still not hold the only exchange
// slot past the answer's overall limit.
TEST_F(NodeExchangeTest, ATrickledAnswerHasAnOverallLimit) {
  node.set_handshake(HandshakeScenario::trickle);
  node.set_trickle_pause(scaled(300ms));  // three parts, each within the 500 ms read limit
  limits_.handshake_answer = scaled(350ms);
  auto reply = exchange();
  ASSERT_FALSE(reply) << "without the overall limit this answer is accepted";
  EXPECT_EQ(reply.error(), "Block height lookup failed: Timed out waiting for handshake response");
  EXPECT_TRUE(node.requests().empty());
}

TEST_F(NodeExchangeTest, ConnectingHasALimit) {
  // A listener whose queue is full and that never accepts: the next SYN goes unanswered.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string target = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
    fillers.push_back(filler);
  }
  std::this_thread::sleep_for(100ms);
  const auto start = Clock::now();
  auto result = exchange(kRequestBlockHeight, "", target);
  const auto elapsed = Clock::now() - start;
  for (int filler : fillers) ::close(filler);
  ::close(listener);
  ASSERT_FALSE(result);
  // The listener's queue is full, so the SYN goes unanswered: the connect limit ends it.
  EXPECT_EQ(result.error(), "Block height lookup failed: Timed out connecting to RPC node");
  EXPECT_LT(elapsed, scaled(3s));
}

TEST_F(NodeExchangeTest, TheTenSecondLimitOfTheRealExchange) {
  node.set_handshake(HandshakeScenario::stall);
  auto parts = active_wallet_rpc_parts(state);
  const auto start = Clock::now();
  auto result = foreground_request(state, *active_broadcast_socket(node.address()), kRequestBlockHeight, "", *parts,
                                   "Block height lookup failed");
  const auto elapsed = Clock::now() - start;
  EXPECT_EQ(result.error(), "Block height lookup failed: Timed out waiting for handshake response");
  EXPECT_GE(elapsed, 10s);
  EXPECT_LT(elapsed, 10s + scaled(5s));
}

TEST_F(NodeExchangeTest, AnUnusableWalletKeyEndsTheExchange) {
  WalletRpcRequest request;
  request.public_key = "not hex";
  request.private_key = wallet.wallet.private_key;
  request.error_label = "Block height lookup failed";
  request.node = *active_broadcast_socket(node.address());
  request.request_code = kRequestBlockHeight;
  EXPECT_EQ(run_wallet_rpc_request(request).error(), "Block height lookup failed: Invalid wallet public key");
  request.public_key = wallet.wallet.public_key;
  request.private_key = SecretString(std::string("00"));
  auto result = run_wallet_rpc_request(request);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Block height lookup failed: Unable to sign handshake: Failed to decode FN-DSA private key");
}

}  // namespace
}  // namespace qv::testing
