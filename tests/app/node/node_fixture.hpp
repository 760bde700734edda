// A wallet session, a settings file and a fake node on 127.0.0.1 for end-to-end tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "config/settings_location.hpp"
#include "fake_node/fake_node.hpp"
#include "fake_node/node_test_wallet.hpp"
#include "support/temporary_folder.hpp"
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

}  // namespace qv::testing
