// Vanity addresses (type 12): binds a name of letters to the active wallet's short address,
// so that transfers can name the vanity address instead.
#pragma once

#include <optional>
#include <string>

#include "common/json.hpp"
#include "common/result.hpp"
#include "common/secret.hpp"
#include "common/task.hpp"
#include "wallet_app/commands_transactions/composition/transaction_composition.hpp"
#include "wallet_app/views.hpp"
#include "wallet_app/wallet_state.hpp"

namespace qv {

extern const TransactionKind kVanityAddressKind;

// The signed vanity address JSON: "vanity_address" is the name in small letters
// right-aligned in 20 characters, '.', and the suffix of the signer's network. The record
// names its time "timestamp" in the hashed text too.
Result<Json> build_vanity_address_json(WalletState& state, const std::optional<SecretString>& wallet_key,
                                       const std::string& vanity_name, const std::string& txfee);

// Sends the transaction; once the node has accepted it, the vanity address is recorded in
// the active wallet and its file when that wallet is still the signer.
Task<Result<BroadcastUnbroadcastResult>> broadcast_vanity_address_transaction(
    WalletState& state, const std::optional<SecretString>& wallet_key, const std::string& broadcast_node,
    const std::string& vanity_name, const std::string& txfee);

Result<UnbroadcastTransactionReview> save_vanity_address_transaction(WalletState& state,
                                                                     const std::optional<SecretString>& wallet_key,
                                                                     const std::string& vanity_name,
                                                                     const std::string& txfee);

}  // namespace qv
