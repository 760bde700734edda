// Token creation (type 3): a new token with its ticker, the supply created and whether more
// of it may be issued later, created by the active wallet.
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

extern const TransactionKind kCreateTokenKind;

// The signed token creation JSON; `allow_more` false makes the supply a hard limit
// ("hard_limit" 1).
Result<Json> build_create_token_json(WalletState& state, const std::optional<SecretString>& wallet_key,
                                     const std::string& ticker, const std::string& number, bool allow_more,
                                     const std::string& txfee);

// Sends the token creation; a node reply that begins "error:" fails the command, so a
// refused creation never looks sent.
Task<Result<BroadcastUnbroadcastResult>> broadcast_create_token_transaction(
    WalletState& state, const std::optional<SecretString>& wallet_key, const std::string& broadcast_node,
    const std::string& ticker, const std::string& number, bool allow_more, const std::string& txfee);

Result<UnbroadcastTransactionReview> save_create_token_transaction(WalletState& state,
                                                                   const std::optional<SecretString>& wallet_key,
                                                                   const std::string& ticker, const std::string& number,
                                                                   bool allow_more, const std::string& txfee);

}  // namespace qv
