// The terms of swap and loan offers: each check in its order with its text, and what a saved
// offer holds.
#include <gtest/gtest.h>

#include <string>

#include "app/composition/composition_fixture.hpp"
#include "common/text.hpp"
#include "wallet_app/commands_transactions/offers/offer_commands.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;

// These tests feed swap and loan terms to the offer builders and compare the refusal text or the
// JSON record that comes back. Refusal tables start from one set of terms and change a field or
// two per case, so the text shows which check fired first. The record tests pin key order,
// padding, case and the fields filled in without being asked for. The builders return JSON only,
// while the save functions also write a file, which the last test looks up on disk.
class OfferTerms : public testing::CompositionTest {
 protected:
  // A well-formed short address other than the active wallet's. It passes the counterparty check
  // without a node lookup, so cases about later terms get past it.
  const std::string other = "89abcdef0123456789abcdef0123456789abcdef.vqzt";
};

TEST_F(OfferTerms, SwapTermsFailInTheirOrder) {
  const std::string own = wallet.wallet.short_address;
  struct Case {
    SwapOfferTerms terms;
    std::string message;
  };
  // Filled by position: asset, series and amount offered, the same three wanted, counterparty, two
  // tips, hours. Several neighbours are strings, so swapping fields in the struct could still
  // compile and change what the cases test.
  const SwapOfferTerms good{"vqzt", 0, "500", "abc", 0, "7", other, "0", "0", 24};
  // Works on a copy, so no case inherits a change from the one before it.
  const auto with = [&](auto change) {
    SwapOfferTerms terms = good;
    change(terms);
    return terms;
  };
  // The padded, upper-cased own address must still be recognised, so it is compared after trimming
  // and case folding. The zero amount paired with tip "x" reports the tip: all amounts are parsed
  // before any is compared with zero.
  const Case cases[] = {
      {with([&](auto& t) { t.sender2 = " " + ascii_uppercase(own) + " "; }),
       "Counterparty cannot be the active wallet address."},
      {with([](auto& t) { t.sender2 = "nobody"; }), "Counterparty must be a valid short or vanity address."},
      {with([](auto& t) { t.ticker1 = " "; }), "Transfer asset cannot be empty."},
      {with([](auto& t) { t.ticker2 = "a-b"; }), "Transfer asset must normalize to 3-15 alphanumeric characters."},
      {with([](auto& t) { t.value1 = "-5"; }), "Offered amount must be an unsigned atomic value."},
      {with([](auto& t) { t.value1 = "0"; t.tip2 = "x"; }), "Sender2 tip must be an unsigned atomic value."},
      {with([](auto& t) { t.value2 = "0"; }), "Both swap amounts must be greater than zero."},
      {with([](auto& t) { t.expiration_hours = 0; }), "Swap expiration must be between 1 and 720 hours."},
      {with([](auto& t) { t.expiration_hours = 721; }), "Swap expiration must be between 1 and 720 hours."},
  };
  for (const Case& c : cases) {
    const auto built = wait_for_task(build_swap_offer_json(state, std::nullopt, "", c.terms));
    ASSERT_FALSE(built) << c.message;
    EXPECT_EQ(built.error(), c.message);
  }
  // A refusal comes before any node request and leaves no offer folder behind.
  EXPECT_TRUE(node.requests().empty());
  EXPECT_FALSE(fs::exists(unbroadcast_folder()));

  // Late in the 32-bit range the expiration would wrap.
  const ScopedCompositionClock late([] { return testing::at_unix_seconds(4294967295 - 3599); });
  // The clock stands at 4294963696; two hours add 7200 and give 4294970896, which is 3601 past the
  // 32-bit maximum.
  EXPECT_EQ(wait_for_task(build_swap_offer_json(state, std::nullopt, "", with([](auto& t) { t.expiration_hours = 2; })))
                .error(),
            "Swap expiration overflowed.");
}

TEST_F(OfferTerms, ASwapOfferHoldsItsTermsInRecordOrder) {
  const auto built = wait_for_task(
      build_swap_offer_json(state, std::nullopt, "", {"ABC", 9, "+500", "VQZT", 4, "7", other, "1", "2", 1}));
  ASSERT_TRUE(built) << built.error();
  std::string keys;
  // Joins the keys as the object iterates them, so a record that sorted its keys would fail here.
  for (auto it = built->begin(); it != built->end(); ++it) keys += it.key() + " ";
  EXPECT_EQ(keys,
            "txtype timestamp offer_expiration ticker1 nft_series1 value1 ticker2 nft_series2 value2 sender1 sender2 "
            "tip1 tip2 txfee1 txfee2 hash signature1 signature2 ");
  // Tickers are padded with spaces to 15 characters. An ordinary asset is stored in lower case,
  // the base coin in upper case.
  EXPECT_EQ((*built)["ticker1"], "abc            ");
  EXPECT_EQ((*built)["ticker2"], "VQZT           ");
  EXPECT_EQ((*built)["nft_series1"], 9);
  EXPECT_EQ((*built)["offer_expiration"], testing::kFixedTime + 3600);
  EXPECT_EQ((*built)["txfee2"], 100000000);
  // Only the length is checked. The second signature stays empty until the counterparty co-signs.
  EXPECT_EQ((*built)["signature1"].get<std::string>().size(), 1332u);
  EXPECT_EQ((*built)["signature2"], "");
}

TEST_F(OfferTerms, LoanTermsFailInTheirOrder) {
  const std::string own = wallet.wallet.short_address;
  // These terms sit on their limits: the allowance of 3 equals the payment count, and the overdue
  // value of 1000 equals the loan. Three payments of 400 give 1200, enough to cover the principal.
  const LoanOfferTerms good{"vqzt", "1000", other, "vqzt", "5", "d", 3, "400", 3, "1000", 0};
  const auto with = [&](auto change) {
    LoanOfferTerms terms = good;
    change(terms);
    return terms;
  };
  struct Case {
    LoanOfferTerms terms;
    std::string message;
  };
  // Some cases break several rules to fix the order. With no payments, the allowance of 3 is also
  // too large and nothing is repaid, yet the payment count is reported. Two payments of 400 give
  // only 800 of 1000; the allowance drops to 2 there so that it stays valid.
  const Case cases[] = {
      {with([&](auto& t) { t.borrower = "  " + own; }), "Borrower cannot be the active lender wallet."},
      {with([](auto& t) { t.loan_coin = ""; }), "Transfer asset cannot be empty."},
      {with([](auto& t) { t.collateral = "Art_0"; }),
       "Collateral must be the base coin, a 3-15 character asset, or a numbered NFT ending in _xxxxx."},
      {with([](auto& t) { t.collateral = "Art_123456"; }),
       "Collateral must be the base coin, a 3-15 character asset, or a numbered NFT ending in _xxxxx."},
      {with([](auto& t) { t.loan_amount = "0"; t.max_late_value = "x"; }),
       "Maximum overdue value must be an unsigned atomic value."},
      {with([](auto& t) { t.collateral_amount = "0"; }),
       "Loan, collateral, and payment amounts must be greater than zero."},
      {with([](auto& t) { t.payment_number = 0; }), "A loan must require at least one payment."},
      {with([](auto& t) { t.payment_amount = "1001"; t.payment_number = 1; }),
       "A single payment cannot exceed the loan amount."},
      {with([](auto& t) { t.loan_amount = "18446744073709551615"; t.payment_amount = "9223372036854775808";
                          // Twice 9223372036854775808 is 18446744073709551616, one more than an
                          // unsigned 64-bit value holds. The multiplication must be checked before
                          // its result is compared with the principal.
                          t.payment_number = 2; t.max_late_value = "0"; }),
       "Loan repayment schedule overflowed."},
      {with([](auto& t) { t.payment_number = 2; t.grace_period = 2; }),
       "Scheduled payments must repay at least the loan principal."},
      {with([](auto& t) { t.grace_period = 4; }), "Missed-payment allowance cannot exceed the payment count."},
      {with([](auto& t) { t.max_late_value = "1001"; }), "Maximum overdue value cannot exceed the loan amount."},
      {with([](auto& t) { t.payment_period = "D"; }), "Payment period must be daily, weekly, or monthly."},
      {with([](auto& t) { t.payment_period = " d"; }), "Payment period must be daily, weekly, or monthly."},
      {with([](auto& t) { t.payment_period = "day"; }), "Payment period must be daily, weekly, or monthly."},
  };
  for (const Case& c : cases) {
    const auto built = wait_for_task(build_loan_offer_json(state, std::nullopt, "", c.terms));
    ASSERT_FALSE(built) << c.message;
    EXPECT_EQ(built.error(), c.message);
  }
  EXPECT_TRUE(node.requests().empty());
}

TEST_F(OfferTerms, ALoanOfferHoldsItsCanonicalFields) {
  struct Case {
    std::string collateral;
    std::string stored;
  };
  // Collateral has a wider field than a ticker, 21 characters: up to 15 for the name and 6 for an
  // underscore with five digits.
  const Case cases[] = {{"vqzt", "VQZT                 "}, {"ABC", "abc                  "}, {"Art_12", "art_12               "}};
  for (const Case& c : cases) {
    const auto built = wait_for_task(build_loan_offer_json(
        state, std::nullopt, "", {"abc", "1000", other, c.collateral, "5", "m", 3, "400", 3, "0", 7}));
    ASSERT_TRUE(built) << built.error();
    EXPECT_EQ((*built)["collateral"], c.stored);
    EXPECT_EQ((*built)["loan_coin"], "abc            ");
    // The caller's timestamp is stored as given, not replaced by the clock.
    EXPECT_EQ((*built)["timestamp"], 7);
    EXPECT_EQ((*built)["payment_period"], "m");
    EXPECT_EQ(std::prev(built->end()).key(), "signature2");
  }
}

TEST_F(OfferTerms, SavingNeedsAWalletFirstAndAnswersTheSavedPath) {
  WalletState nobody;
  // The terms are empty too, so this text also proves that the wallet is checked before them.
  EXPECT_EQ(wait_for_task(save_swap_offer(nobody, std::nullopt, "", "", 0, "", "", 0, "", "", "", "", 0)).error(),
            "No wallet is loaded.");
  auto saved = wait_for_task(
      save_loan_offer(state, std::nullopt, "", "vqzt", "1000", other, "vqzt", "5", "w", 3, "400", 0, "0", 1));
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->file_path, (unbroadcast_folder() / saved->review.file_name).string());
  EXPECT_EQ(saved->review.status_message,
            "Your lender signature is present. Awaiting borrower signature from " + other + ".");
  EXPECT_TRUE(fs::exists(saved->file_path));
}

}  // namespace
}  // namespace qv
