// Who may claim a loan contract's collateral now, and why; and which contracts a borrower
// still owes on.
//
// The borrower may take the collateral back once the confirmed payments have cleared the
// loan; the lender once the overdue payments exceed both the tolerated count and the
// tolerated value. Pending payments never count. The current time is a parameter, so the
// rule is pure; every time comparison and every amount product is 64-bit and checked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "lookups/lookup_records.hpp"

namespace qv {

// The collateral claim fee, atomic units.
inline constexpr std::string_view kCollateralClaimFee = "300000000";

// The reason `wallet_address` may claim the contract's collateral at `now_unix_seconds`, no
// reason (absent), or an error when a field the wallet's part needs cannot be read. Addresses
// are compared trimmed and byte for byte; a wallet that is both parties is the borrower.
Result<std::optional<std::string>> collateral_claim_reason(const LoanContractView& contract,
                                                           std::string_view wallet_address,
                                                           std::uint64_t now_unix_seconds);

// The answer record of a claimable contract: "borrower" or "lender", the reason, and the fee.
CollateralClaimContractView collateral_claim_view(const LoanContractView& contract, std::string_view wallet_address,
                                                  std::string reason);

// True when the wallet is the borrower, the status is not exactly "inactive" and the amount
// still owed once pending payments count reads as a number above 0.
bool is_active_borrower_loan(const LoanContractView& contract, std::string_view wallet_address);

// The wall clock as whole Unix seconds; the commands hand it to the rule.
std::uint64_t current_unix_seconds();

}  // namespace qv
