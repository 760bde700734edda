// Transfers (type 2): an amount of the base coin, of a token or of an NFT series sent from
// the active wallet to another address, given as a short address or a registered vanity
// address.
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

extern const TransactionKind kTransferKind;

// Minimum fee of a transfer of `value`: one hundredth of the value, rounded up, for the base
// coin (exact for every u64); one whole coin (100000000) for every other asset.
std::uint64_t minimum_transfer_fee(bool base_coin, std::uint64_t value);

// The signed transfer JSON. `broadcast_node` is used only to look up a vanity receiver. A
// receiver on another network than the active wallet's is refused ("Receiver is on a
// different network.").
Task<Result<Json>> build_transfer_json(WalletState& state, const std::optional<SecretString>& wallet_key,
                                       const std::string& broadcast_node, const std::string& receiver,
                                       const std::string& coin, std::uint32_t nft_series, const std::string& value,
                                       const std::string& txfee);

// Sends the transfer; a node reply that begins "error:" fails the command, so a refused
// transfer never looks sent.
Task<Result<BroadcastUnbroadcastResult>> broadcast_transfer_transaction(
    WalletState& state, const std::optional<SecretString>& wallet_key, const std::string& broadcast_node,
    const std::string& receiver, const std::string& coin, std::uint32_t nft_series, const std::string& value,
    const std::string& txfee);

Task<Result<UnbroadcastTransactionReview>> save_transfer_transaction(
    WalletState& state, const std::optional<SecretString>& wallet_key, const std::string& broadcast_node,
    const std::string& receiver, const std::string& coin, std::uint32_t nft_series, const std::string& value,
    const std::string& txfee);

}  // namespace qv
