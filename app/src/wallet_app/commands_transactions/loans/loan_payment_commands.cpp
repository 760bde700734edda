/*
 * Pays towards a loan contract after checking the signer and the amount against what the node
 * reports. The check coroutine runs with the signing parts in hand and goes from contract to
 * borrower, status, amount and remaining balance, stopping at the first failure. Its maker then
 * builds the record with a tip worked out from the payment and a fixed fee. Broadcast and save
 * await the same builder, so a saved payment was checked against the balance at the time of
 * saving.
 */
#include "wallet_app/commands_transactions/loans/loan_payment_commands.hpp"

#include "blocks/contract_payment.hpp"
#include "common/text.hpp"
#include "composition/transaction_fields.hpp"
#include "lookups/loan_contracts.hpp"
#include "wallet_app/commands_transactions/chain_lookups.hpp"

namespace qv {

// The fee is fixed: no fee argument, no fee step.
const TransactionKind kLoanPaymentKind{
    .txtype = 8,
    .signer_key = "address",
    .fee_label = "",
    .fee_minimum = 0,
    .fee_phrase = "",
    .sign_failure = "Failed to sign loan payment",
    .serialize_failure = "Failed to serialize loan payment",
    .broadcast_label = "Loan payment broadcast failed",
};

// Whole hundreds divide evenly and anything left over adds one unit: 200 gives 2, 250 gives 2 + 1
// = 3, and 1 gives 0 + 1 = 1. A payment of 0 would give 0, but the builder refuses it earlier.
std::uint64_t loan_payment_tip(std::uint64_t payment) {
  // payment / 100 + (remainder != 0): never forms payment + 99, which overflows near 2^64.
  return payment / 100 + (payment % 100 != 0 ? 1 : 0);
}

Task<Result<Json>> build_loan_payment_json(WalletState& state, const std::optional<SecretString>& wallet_key,
                                           const std::string& broadcast_node, const std::string& contract_hash,
                                           const std::string& payback_amount) {
  const auto check = [&](const SigningParts& parts) -> Task<Result<RecordMaker<UnsignedContractPaymentTransaction>>> {
    const std::string hash = signed_contract_hash(contract_hash);
    auto contract = co_await load_loan_contract(state, broadcast_node, hash);
    if (!contract) co_return fail(contract.error());
    if (trim_white_space(contract->borrower) != trim_white_space(parts.short_address)) {
      co_return fail(std::string("Only the borrower can make a payment on this loan."));
    }
    // This is an exact text match, so a status other than "inactive" goes on to the amount checks.
    if (contract->status == "inactive") co_return fail(std::string("This loan is no longer active."));
    auto payment = parse_atomic_u64(payback_amount, "Loan payment");
    if (!payment) co_return fail(payment.error());
    if (*payment == 0) co_return fail(std::string("Loan payment must be greater than zero."));
    // The balance arrives as text. If it cannot be read the payment stops here, because there
    // would be no limit to compare with.
    const auto remaining = parse_contract_number(contract->remaining_after_pending);
    if (!remaining) co_return fail(std::string("Loan contract returned an invalid remaining balance."));
    // Paying the exact balance is allowed: with 500 remaining, 500 passes and 501 fails. The tip
    // is outside this comparison, so the payment of 500 also carries a tip of 5.
    if (*payment > *remaining) {
      co_return fail(std::string("Payment exceeds the remaining balance after pending payments."));
    }
    // The payment is captured as a number and the tip is derived from it inside the maker, so the
    // two cannot disagree. The unnamed fee argument is ignored in favour of kLoanPaymentFee.
    co_return [payment = *payment, hash, address = parts.short_address](std::uint32_t time, std::uint64_t) {
      return UnsignedContractPaymentTransaction::create(kLoanPaymentKind.txtype, time, payment, hash, address,
                                                        loan_payment_tip(payment), kLoanPaymentFee);
    };
  };
  co_return co_await compose_transaction_after_lookups(state, wallet_key, kLoanPaymentKind, "", check);
}

Task<Result<BroadcastUnbroadcastResult>> broadcast_loan_payment_transaction(
    WalletState& state, const std::optional<SecretString>& wallet_key, const std::string& broadcast_node,
    const std::string& contract_hash, const std::string& payback_amount) {
  auto built = co_await build_loan_payment_json(state, wallet_key, broadcast_node, contract_hash, payback_amount);
  co_return co_await broadcast_composed_transaction(state, broadcast_node, kLoanPaymentKind, std::move(built));
}

Task<Result<UnbroadcastTransactionReview>> save_loan_payment_transaction(WalletState& state,
                                                                         const std::optional<SecretString>& wallet_key,
                                                                         const std::string& broadcast_node,
                                                                         const std::string& contract_hash,
                                                                         const std::string& payback_amount) {
  // Named so that the closure, which holds the captured references, lives until the awaited save
  // has finished with it.
  const auto build = [&]() -> Task<Result<Json>> {
    co_return co_await build_loan_payment_json(state, wallet_key, broadcast_node, contract_hash, payback_amount);
  };
  co_return co_await save_composed_transaction(state, kLoanPaymentKind, build);
}

}  // namespace qv
