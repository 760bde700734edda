// A wallet session, a settings file and a fake node on 127.0.0.1 for end-to-end tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/task.hpp"
#include "config/settings_location.hpp"
#include "fake_node/fake_node.hpp"
#include "fake_node/node_test_wallet.hpp"
#include "support/temporary_folder.hpp"
#include "wallet_app/rpc_scheduler.hpp"
#include "wallet_app/wallet_files/settings_template.hpp"
#include "wallet_app/wallet_state.hpp"

namespace qv::testing {

class NodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_settings_path(folder.write("settings.ini", gui_settings_template(folder.path().string(), "203.0.113.7", "pw")));
    wallet = node_test_wallet();
    ASSERT_TRUE(state.set_active(wallet));
  }

  // A node address where nothing listens: the port of a listener that was just closed.
  static std::string closed_port_address() {
    std::uint16_t port;
    {
      FakeNode gone;
      port = gone.port();
    }
    return "127.0.0.1:" + std::to_string(port);
  }

  TemporaryFolder folder{"qv-node"};
  WalletState state;
  ActiveWallet wallet;
  FakeNode node;
};

inline Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

namespace detail {
inline Task<Result<RpcPayload>> awaited_foreground_request(WalletState& state, const SocketAddress& node,
                                                           std::uint64_t code, std::string input,
                                                           const WalletRpcParts& parts, std::string_view label) {
  co_return co_await serialized_wallet_rpc(state, node, code, std::move(input), parts, label);
}
}  // namespace detail

// `serialized_wallet_rpc` for a test outside any task: queues the request and waits for its
// answer.
inline Result<RpcPayload> foreground_request(WalletState& state, const SocketAddress& node, std::uint64_t code,
                                             std::string input, const WalletRpcParts& parts, std::string_view label) {
  return wait_for_task(detail::awaited_foreground_request(state, node, code, std::move(input), parts, label));
}

}  // namespace qv::testing
