// The collateral claim rule, step by step in its decision order, with the clock handed in.
#include <gtest/gtest.h>

#include <functional>

#include "lookups/collateral_claim.hpp"

namespace qv {
namespace {

// The three addresses differ in their digits alone, so the wallet handed to a call decides whether
// it acts as lender, borrower or neither.
constexpr std::string_view kLender = "1111111111111111111111111111111111111111.vqzt";
constexpr std::string_view kBorrower = "2222222222222222222222222222222222222222.vqzt";
constexpr std::string_view kStranger = "3333333333333333333333333333333333333333.vqzt";

// 2024-01-01 15:00 UTC: daily payment 1 falls due on 2 January and is overdue from
// 00:00 UTC on 3 January, not 24 hours after the start.
constexpr std::uint64_t kDailyStart = 1704121200;
// This is 118800 seconds, or 33 hours, after kDailyStart, and the first second at which one daily
// payment is overdue.
constexpr std::uint64_t kThirdJanuary = 1704240000;
constexpr std::uint64_t kDay = 86400;
// 2024-01-31: monthly payment 1 falls due on 29 February, overdue from 1 March.
constexpr std::uint64_t kThirtyFirstJanuary = 1706659200;
// Thirty days after the start. February 2024 has 29 days, so the payment due on "31 February"
// falls on its last day and this midnight is the first overdue second.
constexpr std::uint64_t kFirstMarch = 1709251200;

// Baseline for the tests below: ten daily payments of 100 against a balance of 1000, with nothing
// paid. It is returned by value, so each case can spoil its own copy.
LoanContractView daily_loan() {
  LoanContractView loan;
  loan.contract = "ab";
  loan.status = "active";
  loan.start_timestamp = kDailyStart;
  loan.lender = kLender;
  loan.borrower = kBorrower;
  loan.payment_period = "d";
  loan.payment_number = 10;
  loan.payment_amount = "100";
  // With no grace and no tolerated value, the first overdue payment is enough for a claim. Cases
  // about tolerance raise one of the two.
  loan.grace_period = 0;
  loan.max_late_value = "0";
  loan.confirmed_paid = "0";
  loan.pending_paid = "0";
  // The two balances start equal. Cases change one at a time to show which of them a rule reads.
  loan.remaining_balance = "1000";
  loan.remaining_after_pending = "1000";
  return loan;
}

struct Case {
  const char* name;
  // Edits a fresh daily_loan() before the call; an empty lambda leaves the baseline as it is.
  std::function<void(LoanContractView&)> change;
  std::string_view wallet;
  std::uint64_t now;
  std::string expected;  // reason, "" for none, or "error: <text>"
};

TEST(CollateralClaimReason, DecisionOrder) {
  // The result for the baseline at kThirdJanuary: one payment of 100 overdue, nothing confirmed
  // and nothing tolerated.
  const std::string late_100 = "Borrower is late by 100 atomic units beyond the allowed threshold.";
  const std::string repaid = "Loan is fully repaid, so the borrower can reclaim collateral.";
  // The groups follow the order of decisions, and some cases carry two faults to show which is met
  // first. A wallet that is both parties is judged as the borrower. At kThirdJanuary + 2 * kDay
  // the payments of 2, 3 and 4 January are overdue, so a grace of two is exceeded and all three
  // count, giving 300. A confirmed total of 5000 against 400 due leaves nothing late instead of
  // wrapping below zero.
  const Case cases[] = {
      // status, then the parties
      {"inactive gives nothing", [](auto& l) { l.status = "inactive"; }, kLender, kThirdJanuary + 9 * kDay, ""},
      {"Inactive is not inactive", [](auto& l) { l.status = "Inactive"; }, kLender, kThirdJanuary, late_100},
      {"a stranger gets nothing", [](auto&) {}, kStranger, kThirdJanuary + 9 * kDay, ""},
      {"addresses are trimmed", [](auto& l) { l.lender = "  " + l.lender + " "; }, kLender, kThirdJanuary, late_100},
      {"address case matters", [](auto& l) { l.lender = "1111111111111111111111111111111111111111.VQZT"; }, kLender,
       kThirdJanuary, ""},
      // borrower
      {"both parties are the borrower", [](auto& l) { l.borrower = l.lender; }, kLender, kThirdJanuary + 9 * kDay, ""},
      {"both parties, repaid", [](auto& l) { l.borrower = l.lender; l.remaining_balance = "0"; }, kLender, 0, repaid},
      {"repaid ignores pending", [](auto& l) { l.remaining_balance = "0"; l.remaining_after_pending = "7"; }, kBorrower,
       0, repaid},
      {"pending never repays", [](auto& l) { l.remaining_balance = "1"; l.remaining_after_pending = "0"; }, kBorrower,
       0, ""},
      {"borrower never reads the period", [](auto& l) { l.payment_period = "month"; }, kBorrower, 0, ""},
      {"remaining balance, borrower", [](auto& l) { l.remaining_balance = "x"; }, kBorrower, 0,
       "error: Loan contract response has invalid remaining balance."},
      {"remaining balance, lender", [](auto& l) { l.remaining_balance = ""; }, kLender, 0,
       "error: Loan contract response has invalid remaining balance."},
      // lender: period and schedule
      {"period words", [](auto& l) { l.payment_period = " Daily "; }, kLender, kThirdJanuary, late_100},
      {"an unknown period", [](auto& l) { l.payment_period = "month"; }, kLender, kThirdJanuary,
       "error: Loan contract response has an invalid payment period."},
      {"one second before midnight", [](auto&) {}, kLender, kThirdJanuary - 1, ""},
      {"at the midnight after the due date", [](auto&) {}, kLender, kThirdJanuary, late_100},
      {"Monthly  from 31 January, 29 February",
       [](auto& l) { l.payment_period = "Monthly "; l.start_timestamp = kThirtyFirstJanuary; }, kLender,
       kFirstMarch - 1, ""},
      {"Monthly from 31 January, 1 March",
       [](auto& l) { l.payment_period = "monthly"; l.start_timestamp = kThirtyFirstJanuary; }, kLender, kFirstMarch,
       late_100},
      {"no payments scheduled", [](auto& l) { l.payment_number = 0; }, kLender, kThirdJanuary + 9 * kDay, ""},
      {"the clock's low 32 bits", [](auto&) {}, kLender, (std::uint64_t{1} << 32) + kThirdJanuary, late_100},
      // lender: tolerance in payments, then in value
      {"two overdue within a grace of two", [](auto& l) { l.grace_period = 2; }, kLender, kThirdJanuary + kDay, ""},
      {"three overdue beyond a grace of two", [](auto& l) { l.grace_period = 2; }, kLender,
       kThirdJanuary + 2 * kDay, "Borrower is late by 300 atomic units beyond the allowed threshold."},
      {"unpaid equal to the tolerated value", [](auto& l) { l.max_late_value = "100"; }, kLender, kThirdJanuary, ""},
      {"one unit beyond it", [](auto& l) { l.max_late_value = "99"; }, kLender, kThirdJanuary,
       "Borrower is late by 1 atomic units beyond the allowed threshold."},
      {"confirmed payments beyond the amount due", [](auto& l) { l.confirmed_paid = "5000"; }, kLender,
       kThirdJanuary + 3 * kDay, ""},
      {"pending payments do not count", [](auto& l) { l.pending_paid = "5000"; }, kLender, kThirdJanuary, late_100},
      // lender: amounts, read in order, then the checked product
      {"confirmed total first",
       [](auto& l) { l.confirmed_paid = "-"; l.payment_amount = "-"; }, kLender, kThirdJanuary,
       "error: Loan contract response has invalid confirmed payment total."},
      {"payment amount", [](auto& l) { l.payment_amount = "1e3"; l.max_late_value = "-"; }, kLender, kThirdJanuary,
       "error: Loan contract response has invalid payment amount."},
      {"max late value", [](auto& l) { l.max_late_value = "18446744073709551616"; }, kLender, kThirdJanuary,
       "error: Loan contract response has invalid max late value."},
      {"amounts are not read within the grace",
       [](auto& l) { l.confirmed_paid = "-"; l.grace_period = 5; }, kLender, kThirdJanuary, ""},
      {"overdue count times payment overflows", [](auto& l) { l.payment_amount = "6148914691236517206"; }, kLender,
       kThirdJanuary + 2 * kDay, "error: Loan delinquency calculation overflowed."},
      {"the largest product that fits", [](auto& l) { l.payment_amount = "6148914691236517205";
                                                      // Three overdue payments of 6148914691236517205 make
                                                      // 18446744073709551615, the largest unsigned 64-bit
                                                      // value, and taking off this tolerance leaves 1.
                                                      // With a payment one higher, as in the case before,
                                                      // the product no longer fits and the call returns an
                                                      // error.
                                                      l.max_late_value = "18446744073709551614"; },
       kLender, kThirdJanuary + 2 * kDay, "Borrower is late by 1 atomic units beyond the allowed threshold."},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so that no change leaks into the next one.
    LoanContractView loan = daily_loan();
    c.change(loan);
    auto reason = collateral_claim_reason(loan, c.wallet, c.now);
    std::string got;
    // The prefix keeps an error apart from a reason with the same words. A successful call without
    // a reason becomes the empty string.
    if (!reason) got = "error: " + reason.error();
    else got = reason->value_or("");
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

// The reason passed in is carried over unchanged, and the role is worked out from the wallet and
// the loan's two parties.
TEST(CollateralClaimView, RoleReasonAndFee) {
  LoanContractView loan = daily_loan();
  loan.loan_asset = "gold";
  loan.collateral = "silver";
  loan.collateral_amount = "3";
  const CollateralClaimContractView lender = collateral_claim_view(loan, kLender, "late");
  EXPECT_EQ(lender.role, "lender");
  EXPECT_EQ(lender.reason, "late");
  EXPECT_EQ(lender.fee, "300000000");
  EXPECT_EQ(lender.collateral, "silver");
  EXPECT_EQ(lender.collateral_amount, "3");
  EXPECT_EQ(lender.remaining_after_pending, "1000");
  // With the same address on both sides the role is borrower, in line with the order in
  // collateral_claim_reason. The space added to the wallet shows that it is trimmed here as well.
  loan.borrower = loan.lender;
  EXPECT_EQ(collateral_claim_view(loan, std::string(kLender) + " ", "repaid").role, "borrower");
}

// This filter reads remaining_after_pending, whereas the claim rule above reads remaining_balance.
// A loan whose pending payments cover the rest therefore leaves the list, although it does not yet
// count as repaid for a claim.
TEST(ActiveBorrowerLoan, KeepsOnlyLiveLoansTheWalletBorrows) {
  struct Row {
    const char* name;
    std::function<void(LoanContractView&)> change;
    std::string_view wallet;
    bool kept;
  };
  // The function gives a plain yes or no, so an amount such as "many" drops the loan rather than
  // raising an error. Only the exact lower-case "inactive" excludes a loan by status, so
  // "Inactive" stays.
  const Row rows[] = {
      {"owes", [](auto&) {}, kBorrower, true},
      {"Inactive is kept", [](auto& l) { l.status = "Inactive"; }, kBorrower, true},
      {"inactive", [](auto& l) { l.status = "inactive"; }, kBorrower, false},
      {"lender only", [](auto&) {}, kLender, false},
      {"cleared once pending counts", [](auto& l) { l.remaining_after_pending = "0"; }, kBorrower, false},
      {"unreadable amount drops it", [](auto& l) { l.remaining_after_pending = "many"; }, kBorrower, false},
      {"case of the address matters", [](auto& l) { l.borrower = "2222222222222222222222222222222222222222.VQZT"; },
       kBorrower, false},
  };
  for (const Row& row : rows) {
    LoanContractView loan = daily_loan();
    // Works on this row's own loan, so the rows may be reordered freely.
    row.change(loan);
    EXPECT_EQ(is_active_borrower_loan(loan, row.wallet), row.kept) << row.name;
  }
}

}  // namespace
}  // namespace qv
