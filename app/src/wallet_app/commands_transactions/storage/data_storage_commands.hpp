// Data storage: one builder behind two commands. Its mode text chooses between opening a
// storage (a storage key, type 100, whose transaction hash names the storage from then on)
// and writing a typed value under a field key of an existing storage (types 101 to 112,
// storage_value_builder.hpp).
//
// The storage key's signed JSON carries its record twice: flat, as every kind's, and after
// "hash" once more under "unsigned_storagekey", from which the payload writer reads it.
#pragma once

#include <optional>
#include <string>

#include "common/json.hpp"
#include "common/result.hpp"
#include "common/secret.hpp"
#include "common/task.hpp"
#include "wallet_app/commands_transactions/composition/transaction_composition.hpp"
#include "wallet_app/commands_transactions/storage/storage_value_builder.hpp"
#include "wallet_app/views.hpp"
#include "wallet_app/wallet_state.hpp"

namespace qv {

// The storage key kind. Its signer key and its broadcast texts serve every data storage
// transaction, values included.
inline constexpr TransactionKind kDataStorageKind{
    .txtype = 100,
    .signer_key = "address",
    .fee_label = "Storage key fee",
    .fee_minimum = 50000000000,
    .fee_phrase = "Storage key transaction fee",
    .sign_failure = "Failed to sign storage key transaction",
    .serialize_failure = "Failed to serialize data storage transaction",
    .broadcast_label = "Data storage transaction broadcast failed",
};

inline constexpr std::string_view kDataStorageModeText = "Data storage mode must be create_key or write_value.";

// The signed storage key JSON: the signing parts, then the fee (at least 50000000000).
Result<Json> build_data_storage_key_json(WalletState& state, const std::optional<SecretString>& wallet_key,
                                         const std::string& txfee);

// The mode (trimmed, any ASCII case) is judged before anything else: "key", "create_key"
// or "create_storage" open a storage; "value", "write" or "write_value" write a value; the
// other fields are read only by the branch that needs them.
Result<Json> build_data_storage_json(WalletState& state, const std::optional<SecretString>& wallet_key,
                                     const std::string& mode, const std::string& value_type,
                                     const std::string& storage_key, const std::string& field_key,
                                     const std::string& value, const std::string& previous_hash,
                                     const std::string& txfee);

Task<Result<BroadcastUnbroadcastResult>> broadcast_data_storage_transaction(
    WalletState& state, const std::optional<SecretString>& wallet_key, const std::string& broadcast_node,
    const std::string& mode, const std::string& value_type, const std::string& storage_key,
    const std::string& field_key, const std::string& value, const std::string& previous_hash, const std::string& txfee);

Result<UnbroadcastTransactionReview> save_data_storage_transaction(
    WalletState& state, const std::optional<SecretString>& wallet_key, const std::string& mode,
    const std::string& value_type, const std::string& storage_key, const std::string& field_key,
    const std::string& value, const std::string& previous_hash, const std::string& txfee);

}  // namespace qv
