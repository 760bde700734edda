// Collateral claims (type 9): the active wallet takes the collateral of a loan contract
// when the claim rule lets it now (the borrower of a fully repaid loan, the lender of a loan
// whose borrower is late beyond its tolerance; never on an inactive loan). The contract is
// looked up on the node (request 33) after the signing parts, so a save needs a reachable
// node too. The fee is fixed (300000000); the rule's reason goes nowhere.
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

extern const TransactionKind kCollateralClaimKind;

// The signed collateral claim JSON. The rule is judged at the composition time.
Task<Result<Json>> build_collateral_claim_json(WalletState& state, const std::optional<SecretString>& wallet_key,
                                               const std::string& broadcast_node, const std::string& contract_hash);

Task<Result<BroadcastUnbroadcastResult>> broadcast_collateral_claim_transaction(
    WalletState& state, const std::optional<SecretString>& wallet_key, const std::string& broadcast_node,
    const std::string& contract_hash);

Task<Result<UnbroadcastTransactionReview>> save_collateral_claim_transaction(
    WalletState& state, const std::optional<SecretString>& wallet_key, const std::string& broadcast_node,
    const std::string& contract_hash);

}  // namespace qv
