// Storage deletion (type 113): removes one field under a storage key of the active wallet.
// A deletion is only ever sent, never saved.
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

extern const TransactionKind kDeleteStorageKind;

// The signed deletion JSON: the record's fields flat, as every kind has them, and once more
// nested under "unsigned_deletekey" (between "hash" and "signature"), where the payload
// writer reads them.
Result<Json> build_delete_storage_json(WalletState& state, const std::optional<SecretString>& wallet_key,
                                       const std::string& storage_key, const std::string& field_key,
                                       const std::string& txfee);

Task<Result<BroadcastUnbroadcastResult>> broadcast_delete_storage_transaction(
    WalletState& state, const std::optional<SecretString>& wallet_key, const std::string& broadcast_node,
    const std::string& storage_key, const std::string& field_key, const std::string& txfee);

}  // namespace qv
