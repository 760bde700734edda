/*
 * Decides whether a wallet may claim a loan's collateral and fills the record that reports it.
 * `collateral_claim_reason` settles the wallet's role first and then parses the contract's text
 * fields step by step, stopping as soon as the answer is known. Its result has three outcomes: an
 * error, no reason, or a reason text, which the caller can pass on to `collateral_claim_view`. The
 * functions keep no state between calls, and the clock is read in `current_unix_seconds` alone.
 */
#include "lookups/collateral_claim.hpp"

#include <chrono>

#include "common/loan_schedule.hpp"
#include "common/text.hpp"
#include "lookups/loan_contracts.hpp"

namespace qv {

namespace {

bool same_address(std::string_view a, std::string_view b) { return trim_white_space(a) == trim_white_space(b); }

// "d", "w" or "m" for the six period words (trimmed, ASCII case ignored).
std::optional<std::string_view> claim_period(std::string_view text) {
  const std::string word = ascii_lowercase(trim_white_space(text));
  if (word == "d" || word == "daily") return "d";
  if (word == "w" || word == "weekly") return "w";
  if (word == "m" || word == "monthly") return "m";
  return std::nullopt;
}

// Replaces the parser's own error with the caller's text, so the message names the field that
// could not be read.
Result<std::uint64_t> view_amount(std::string_view text, std::string_view error) {
  auto value = parse_contract_number(text);
  if (!value) return fail(std::string(error));
  return *value;
}

}  // namespace

Result<std::optional<std::string>> collateral_claim_reason(const LoanContractView& contract,
                                                           std::string_view wallet_address,
                                                           std::uint64_t now_unix_seconds) {
  using Reason = std::optional<std::string>;
  if (contract.status == "inactive") return Reason();
  const bool borrower = same_address(contract.borrower, wallet_address);
  const bool lender = same_address(contract.lender, wallet_address);
  if (!borrower && !lender) return Reason();

  // Read before the roles part, so an unreadable balance is an error for the lender as well,
  // although only the borrower's rule uses the number.
  auto remaining = view_amount(contract.remaining_balance, "Loan contract response has invalid remaining balance.");
  if (!remaining) return fail(remaining.error());
  if (borrower) {
    if (*remaining == 0) return Reason("Loan is fully repaid, so the borrower can reclaim collateral.");
    return Reason();
  }

  const auto period = claim_period(contract.payment_period);
  if (!period) return fail(std::string("Loan contract response has an invalid payment period."));
  // The schedule works in 32-bit seconds; the clock's low 32 bits are what it compares.
  const auto now = static_cast<std::uint32_t>(now_unix_seconds);
  auto overdue = overdue_payment_count(contract.start_timestamp, *period, contract.payment_number, now);
  if (!overdue) return fail(overdue.error());
  // The grace count itself is still tolerated: with a grace period of 2, two overdue payments give
  // no claim and a third moves on to the amounts. Stopping here also means unreadable amounts
  // raise no error while the count is tolerated.
  if (*overdue <= contract.grace_period) return Reason();

  auto confirmed = view_amount(contract.confirmed_paid, "Loan contract response has invalid confirmed payment total.");
  if (!confirmed) return fail(confirmed.error());
  auto payment = view_amount(contract.payment_amount, "Loan contract response has invalid payment amount.");
  if (!payment) return fail(payment.error());
  auto max_late = view_amount(contract.max_late_value, "Loan contract response has invalid max late value.");
  if (!max_late) return fail(max_late.error());

  std::uint64_t due = 0;
  // A wrapped product would make the debt look small, so overflow is reported as an error.
  if (__builtin_mul_overflow(static_cast<std::uint64_t>(*overdue), *payment, &due)) {
    return fail(std::string("Loan delinquency calculation overflowed."));
  }
  // Payments beyond the due sum count as 0 unpaid, because the unsigned subtraction would wrap.
  // With 3 overdue payments of 500 and 900 confirmed, 1500 is due and 600 unpaid; a maximum late
  // value of 200 then gives "late by 400".
  const std::uint64_t unpaid = *confirmed >= due ? 0 : due - *confirmed;
  if (unpaid <= *max_late) return Reason();
  return Reason("Borrower is late by " + std::to_string(unpaid - *max_late) +
                " atomic units beyond the allowed threshold.");
}

CollateralClaimContractView collateral_claim_view(const LoanContractView& contract, std::string_view wallet_address,
                                                  std::string reason) {
  CollateralClaimContractView view;
  view.contract = contract.contract;
  // Any wallet that is not the borrower is labelled the lender, so call this for a party to the
  // contract. The borrower test comes first, matching the rule above when one wallet is both.
  view.role = same_address(contract.borrower, wallet_address) ? "borrower" : "lender";
  view.reason = std::move(reason);
  view.lender = contract.lender;
  view.borrower = contract.borrower;
  view.loan_asset = contract.loan_asset;
  view.loan_amount = contract.loan_amount;
  view.collateral = contract.collateral;
  view.collateral_amount = contract.collateral_amount;
  view.confirmed_paid = contract.confirmed_paid;
  view.pending_paid = contract.pending_paid;
  view.remaining_balance = contract.remaining_balance;
  view.remaining_after_pending = contract.remaining_after_pending;
  view.fee = kCollateralClaimFee;
  return view;
}

// Uses the balance after pending payments, unlike the claim rule, so a loan drops out once pending
// payments cover it. An unreadable balance gives false, not an error.
bool is_active_borrower_loan(const LoanContractView& contract, std::string_view wallet_address) {
  if (!same_address(contract.borrower, wallet_address) || contract.status == "inactive") return false;
  const auto owed = parse_contract_number(contract.remaining_after_pending);
  return owed && *owed != 0;
}

std::uint64_t current_unix_seconds() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  // A clock set before 1970 gives 0 instead of wrapping to a huge unsigned time.
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

}  // namespace qv
