// NFT creation (type 4): one standalone NFT, or a collection of `count` items under one
// name, created by the active wallet. The item metadata lives on IPFS; the transaction
// carries its content identifier.
#pragma once

#include <cstdint>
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

extern const TransactionKind kCreateNftKind;

// The signed NFT creation JSON. `series` 0 is a standalone NFT (count 1, indivisible or
// fractional), 1 a collection (count 2 or more, indivisible only).
Result<Json> build_create_nft_json(WalletState& state, const std::optional<SecretString>& wallet_key,
                                   std::uint8_t series, std::uint8_t ownership_type, const std::string& nft_name,
                                   const std::string& item_ipfs, std::uint32_t count, const std::string& description,
                                   const std::string& txfee);

Task<Result<BroadcastUnbroadcastResult>> broadcast_create_nft_transaction(
    WalletState& state, const std::optional<SecretString>& wallet_key, const std::string& broadcast_node,
    std::uint8_t series, std::uint8_t ownership_type, const std::string& nft_name, const std::string& item_ipfs,
    std::uint32_t count, const std::string& description, const std::string& txfee);

Result<UnbroadcastTransactionReview> save_create_nft_transaction(WalletState& state,
                                                                 const std::optional<SecretString>& wallet_key,
                                                                 std::uint8_t series, std::uint8_t ownership_type,
                                                                 const std::string& nft_name,
                                                                 const std::string& item_ipfs, std::uint32_t count,
                                                                 const std::string& description,
                                                                 const std::string& txfee);

}  // namespace qv
