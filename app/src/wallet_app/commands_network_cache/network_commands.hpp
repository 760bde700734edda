// The commands that ask a node about the network itself: its summary of the chain, the
// newest block's height and the node's clock. Each needs an active wallet, whose keys
// sign the handshake.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/result.hpp"
#include "common/task.hpp"
#include "wallet_app/views.hpp"

namespace qv {

struct WalletState;

Task<Result<NetworkInfoView>> network_info(WalletState& state, std::string_view broadcast_node);
Task<Result<std::uint32_t>> current_block_height(WalletState& state, std::string_view broadcast_node);
// The node's time in whole seconds since 1970-01-01 UTC.
Task<Result<std::uint32_t>> test_broadcast_node_time(WalletState& state, std::string_view broadcast_node);

}  // namespace qv
