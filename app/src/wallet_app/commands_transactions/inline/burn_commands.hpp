// Burns (type 10): destroy an amount of a token, or one whole unit of a numbered NFT item,
// held by the active wallet.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/json.hpp"
#include "common/result.hpp"
#include "common/secret.hpp"
#include "wallet_app/commands_transactions/composition/transaction_composition.hpp"
#include "wallet_app/views.hpp"
#include "wallet_app/wallet_state.hpp"

namespace qv {

extern const TransactionKind kBurnKind;

// The signed burn JSON. A non-zero `nft_series` burns one whole unit (100000000), whatever
// `value` says, once `value` has passed its own checks.
Result<Json> build_burn_json(WalletState& state, const std::optional<SecretString>& wallet_key, const std::string& coin,
                             std::uint32_t nft_series, const std::string& value, const std::string& txfee);

Task<Result<BroadcastUnbroadcastResult>> broadcast_burn_transaction(WalletState& state,
                                                                    const std::optional<SecretString>& wallet_key,
                                                                    const std::string& broadcast_node,
                                                                    const std::string& coin, std::uint32_t nft_series,
                                                                    const std::string& value, const std::string& txfee);

Result<UnbroadcastTransactionReview> save_burn_transaction(WalletState& state,
                                                           const std::optional<SecretString>& wallet_key,
                                                           const std::string& coin, std::uint32_t nft_series,
                                                           const std::string& value, const std::string& txfee);

}  // namespace qv
