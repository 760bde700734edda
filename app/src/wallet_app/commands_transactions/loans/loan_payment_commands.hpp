// Loan payments (type 8): the borrower of an active loan contract pays part or all of what
// it still owes once pending payments count. The contract is looked up on the node (request
// 33) right after the signing parts, so a save needs a reachable node too. The fee is fixed
// (1000000); a tip of one hundredth of the payment, rounded up, goes with it.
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

extern const TransactionKind kLoanPaymentKind;

inline constexpr std::uint64_t kLoanPaymentFee = 1000000;

// One hundredth of `payment`, rounded up (exact for every u64).
std::uint64_t loan_payment_tip(std::uint64_t payment);

// The signed loan payment JSON. The contract hash is trimmed and otherwise sent as given.
Task<Result<Json>> build_loan_payment_json(WalletState& state, const std::optional<SecretString>& wallet_key,
                                           const std::string& broadcast_node, const std::string& contract_hash,
                                           const std::string& payback_amount);

Task<Result<BroadcastUnbroadcastResult>> broadcast_loan_payment_transaction(
    WalletState& state, const std::optional<SecretString>& wallet_key, const std::string& broadcast_node,
    const std::string& contract_hash, const std::string& payback_amount);

Task<Result<UnbroadcastTransactionReview>> save_loan_payment_transaction(WalletState& state,
                                                                         const std::optional<SecretString>& wallet_key,
                                                                         const std::string& broadcast_node,
                                                                         const std::string& contract_hash,
                                                                         const std::string& payback_amount);

}  // namespace qv
