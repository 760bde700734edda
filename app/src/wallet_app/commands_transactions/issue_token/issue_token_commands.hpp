// Token issues (type 11): more units of an existing token, minted by the wallet that created
// it while the token has no hard cap. Both facts come from the node (request 35) before the
// wallet key is looked at, so a save needs a reachable node too.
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

extern const TransactionKind kIssueTokenKind;

// The signed token-issue JSON: the eligibility lookup (its reason is the error of a token
// that may not be issued), the signing parts, the signer against the creator once more (the
// wallet may have changed meanwhile), the amount (above zero), the fee (at least
// 10000000000).
Task<Result<Json>> build_issue_token_json(WalletState& state, const std::optional<SecretString>& wallet_key,
                                          const std::string& broadcast_node, const std::string& ticker,
                                          const std::string& number, const std::string& txfee);

Task<Result<BroadcastUnbroadcastResult>> broadcast_issue_token_transaction(
    WalletState& state, const std::optional<SecretString>& wallet_key, const std::string& broadcast_node,
    const std::string& ticker, const std::string& number, const std::string& txfee);

Task<Result<UnbroadcastTransactionReview>> save_issue_token_transaction(
    WalletState& state, const std::optional<SecretString>& wallet_key, const std::string& broadcast_node,
    const std::string& ticker, const std::string& number, const std::string& txfee);

}  // namespace qv
