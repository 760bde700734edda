// The opening steps most lookups share, in their order.
#pragma once

#include <string_view>

#include "common/result.hpp"
#include "wallet_app/shared_rpc.hpp"

namespace qv {

// `ensure_gui_settings_file`, then the node and the active wallet's request parts.
Result<NodeRequestTarget> settings_and_node_target(WalletState& state, std::string_view broadcast_node);

}  // namespace qv
