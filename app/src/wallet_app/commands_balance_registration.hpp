// The commands that ask a node about the active wallet or about one address or vanity name:
// balances, registration status, registration itself, the vanity name of an address, and
// whether a vanity name is still free.
//
// Each is a task that awaits one foreground request through the request scheduler (holding
// no thread while it waits).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "common/task.hpp"
#include "wallet_app/views.hpp"

namespace qv {

struct WalletState;

Task<Result<std::vector<BalanceView>>> get_active_wallet_balances(WalletState& state, std::string_view broadcast_node);
Task<Result<RegistrationStatusView>> check_wallet_registration(WalletState& state, std::string_view broadcast_node);
// Signs, with the session's key, the registration code, the wallet's address and its public
// key, and sends address, key and signature.
Task<Result<RegistrationStatusView>> register_active_wallet(WalletState& state, std::string_view broadcast_node);
// The vanity name registered for `address`, or nothing.
Task<Result<std::optional<std::string>>> lookup_address_vanity(WalletState& state, std::string_view broadcast_node,
                                                               std::string_view address);
Task<Result<VanityAvailabilityView>> check_vanity_address_availability(WalletState& state,
                                                                       std::string_view broadcast_node,
                                                                       std::string_view vanity_name);

// The registration reply rule: a node's error text fails; otherwise registered exactly when
// the trimmed reply is "1".
Result<RegistrationStatusView> parse_registration_reply(std::span<const std::uint8_t> payload);

}  // namespace qv
