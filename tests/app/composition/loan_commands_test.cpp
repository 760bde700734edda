// Loan payments and collateral claims: both look the contract up (request 33) before they
// compose anything.
#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "app/composition/composition_fixture.hpp"
#include "blocks/collateral_claim.hpp"
#include "blocks/contract_payment.hpp"
#include "common/hex.hpp"
#include "common/text.hpp"
#include "wallet_app/commands_transactions/loans/collateral_claim_commands.hpp"
#include "wallet_app/commands_transactions/loans/loan_payment_commands.hpp"

namespace qv {
namespace {

using testing::Bytes;
using testing::CompositionTest;

// Typed with capitals; signed, sent and answered in small letters.
const std::string kContract = std::string(32, 'a') + std::string(32, 'B');
const std::string kSigned = std::string(32, 'a') + std::string(32, 'b');
const std::string kLender = std::string(40, 'd') + ".vqzt";

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

class LoanCommands : public CompositionTest {
 protected:
  // The node's single-contract reply: the wallet borrows, 1000 is still owed.
  void answer_contract(const std::map<std::string, std::string>& changes = {}) {
    auto fields = testing::loan_contract_fields(kSigned, kLender, wallet.wallet.short_address);
    // A change replaces the default field of that name, or adds one that is not there.
    for (const auto& [key, value] : changes) fields[key] = value;
    // The blank first line, the carriage returns and the spaces around the equals sign must be
    // tolerated by every lookup that succeeds.
    std::string text = " \r\n";
    for (const auto& [key, value] : fields) text += key + " = " + value + "\r\n";
    node.set_reply_text(33, text);
  }

  Result<Json> pay(const std::string& amount) {
    return wait_for_task(build_loan_payment_json(state, std::nullopt, node.address(), kContract, amount));
  }
  Result<Json> claim() {
    return wait_for_task(build_collateral_claim_json(state, std::nullopt, node.address(), kContract));
  }

  // Code 8 carries a transaction and 33 is the lookup; scanning all requests finds a broadcast at
  // any position.
  bool broadcast_sent() const {
    for (const auto& request : node.requests()) {
      if (request.code == 8) return true;
    }
    return false;
  }
};

TEST(LoanPaymentTip, IsOneHundredthRoundedUp) {
  // The fraction is rounded up: 100 gives 1 and 101 gives 2. For the largest payment, adding 99
  // before dividing would wrap round in 64 bits, so that row rules out the usual shortcut; a
  // hundredth of it is 184467440737095516.15, hence the ending 517.
  const std::pair<std::uint64_t, std::uint64_t> tips[] = {
      {1, 1}, {99, 1}, {100, 1}, {101, 2}, {199, 2}, {std::numeric_limits<std::uint64_t>::max(), 184467440737095517}};
  for (const auto& [payment, tip] : tips) EXPECT_EQ(loan_payment_tip(payment), tip) << payment;
}

TEST_F(LoanCommands, APaymentLooksTheContractUpAndSendsWhatTheNodeVerifies) {
  answer_contract();
  node.set_reply_text(8, "paid\n");
  // Blanks around the hash and the amount are dropped and the plus sign is accepted; 101 then
  // brings a tip of 2.
  const auto json =
      wait_for_task(build_loan_payment_json(state, std::nullopt, node.address(), "  " + kContract + "\n", " +101 "));
  ASSERT_TRUE(json) << json.error();
  EXPECT_EQ(testing::masked_compact_text(*json, "address"),
            R"({"txtype":8,"timestamp":1700000000,"payback_amount":101,"contract_hash":")" + kSigned +
                R"(","address":"<signer>","tip":2,"txfee":1000000,"hash":"<hash>","signature":"<signature>"})");
  EXPECT_EQ((*json)["hash"], UnsignedContractPaymentTransaction::create(8, testing::kFixedTime, 101, kSigned,
                                                                        wallet.wallet.short_address, 2, 1000000)
                                 .hash());
  const auto lookup = node.requests().front();
  EXPECT_EQ(lookup.code, 33);
  // The 64 hex digits travel as 32 raw bytes.
  EXPECT_EQ(lookup.payload, *hex_decode(kSigned));

  // Plain inputs must give the same record as the untidy ones, given the fixed clock.
  const auto sent =
      wait_for_task(broadcast_loan_payment_transaction(state, std::nullopt, node.address(), kContract, "101"));
  ASSERT_TRUE(sent) << sent.error();
  EXPECT_EQ(sent->response, "paid");
  expect_last_request_verified(*json);

  // A reply that begins with "error:" is a refusal, and its text becomes the command's error.
  node.set_reply_text(8, "error: payment refused");
  EXPECT_EQ(
      wait_for_task(broadcast_loan_payment_transaction(state, std::nullopt, node.address(), kContract, "101")).error(),
      "error: payment refused");
  // The lookup is the first request to meet this failure, so the error bears its label and not the
  // broadcast's.
  node.set_reply_scenario(testing::ReplyScenario::close_after_header);
  const auto failed =
      wait_for_task(broadcast_loan_payment_transaction(state, std::nullopt, node.address(), kContract, "101"));
  EXPECT_TRUE(failed.error().starts_with("Loan contract lookup failed: ")) << failed.error();
}

TEST_F(LoanCommands, PaymentChecksComeInTheirOrder) {
  // An empty error means that the payment must build.
  struct Case {
    std::map<std::string, std::string> contract;
    std::string payment;
    std::string error;
  };
  const std::string other = std::string(40, 'e') + ".vqzt";
  // Some rows break several rules at once to fix the order: the borrower first, then the status,
  // then the amount. The first row is wrong in three ways and reports the borrower. Field values
  // are trimmed but compared with case, so the uppercased borrower is refused, the one with a
  // leading blank passes, and "Inactive" does not count as "inactive". With 1000 left, 1000 may be
  // paid and 1001 may not.
  const Case cases[] = {
      {{{"borrower", other}, {"status", "inactive"}}, "x", "Only the borrower can make a payment on this loan."},
      {{{"borrower", ascii_uppercase(wallet.wallet.short_address)}}, "1",
       "Only the borrower can make a payment on this loan."},
      {{{"status", "inactive"}}, "x", "This loan is no longer active."},
      {{{"status", "Inactive"}}, "1", ""},
      {{}, "1.0", "Loan payment must be an unsigned atomic value."},
      {{}, "0", "Loan payment must be greater than zero."},
      {{{"remaining_after_pending_atomic", "0"}}, "1", "Payment exceeds the remaining balance after pending payments."},
      {{}, "1000", ""},
      {{}, "1001", "Payment exceeds the remaining balance after pending payments."},
      {{{"borrower", " " + wallet.wallet.short_address}}, "1", ""},
  };
  for (const Case& c : cases) {
    answer_contract(c.contract);
    const auto json = pay(c.payment);
    EXPECT_EQ(json ? std::string() : json.error(), c.error) << c.payment;
  }
  EXPECT_FALSE(broadcast_sent());
}

TEST_F(LoanCommands, RepliesThatAreNoUsableContractSendNothingMore) {
  struct Case {
    Bytes reply;
    std::string error;
  };
  // A reply of nothing but blanks counts as a missing contract. UTF-8 is checked before error text
  // is recognized, so the last row is not passed on although it starts with "error:".
  const Case cases[] = {
      {Bytes{}, "Loan contract response is missing contract."},
      {Bytes{' ', '\n', '\n'}, "Loan contract response is missing contract."},
      {Bytes{'c', '=', 0xff, '\n'}, "Loan contract response was not valid UTF-8."},
      {bytes_of("  error: unknown contract \r\n"), "error: unknown contract"},
      {bytes_of("error: bad \xff"), "Loan contract response was not valid UTF-8."},
  };
  // Payment and claim must fail alike on each reply, since both depend on the same lookup.
  for (const Case& c : cases) {
    node.set_reply(33, c.reply);
    EXPECT_EQ(
        wait_for_task(broadcast_loan_payment_transaction(state, std::nullopt, node.address(), kContract, "1")).error(),
        c.error);
    EXPECT_EQ(
        wait_for_task(broadcast_collateral_claim_transaction(state, std::nullopt, node.address(), kContract)).error(),
        c.error);
  }

  // A reply about another contract never decides who pays or claims.
  answer_contract({{"contract", std::string(64, 'f')}});
  // 64 letters f are a well-shaped hash, so the mismatch alone causes the refusal.
  EXPECT_EQ(pay("1").error(), "Loan contract response did not match the requested contract.");
  EXPECT_EQ(claim().error(), "Loan contract response did not match the requested contract.");

  node.set_reply_scenario(testing::ReplyScenario::oversized_length);
  EXPECT_TRUE(pay("1").error().starts_with("Loan contract lookup failed: ")) << pay("1").error();
  // The node answers normally again, so the next failure is due to the short hash "abc".
  node.set_reply_scenario(testing::ReplyScenario::normal);

  EXPECT_TRUE(wait_for_task(build_collateral_claim_json(state, std::nullopt, node.address(), "abc"))
                  .error()
                  .starts_with("Loan contract lookup failed: "));
  EXPECT_FALSE(broadcast_sent());
  EXPECT_FALSE(std::filesystem::exists(unbroadcast_folder()));
}

TEST_F(LoanCommands, TheWalletKeyIsAskedForBeforeTheNode) {
  use_gui_lines("");
  // The amount "x" is invalid too, but the missing key is reported first and the node is not
  // contacted. Issuing a token differs: there the lookup comes before the key.
  EXPECT_EQ(pay("x").error(), "Wallet encryption key is required before signing.");
  EXPECT_EQ(claim().error(), "Wallet encryption key is required before signing.");
  EXPECT_EQ(node.connection_count(), 0u);
  ASSERT_TRUE(lock_wallet(state));
  // Address, hash and amount are all empty, so this shows that the wallet check comes first.
  EXPECT_EQ(wait_for_task(save_loan_payment_transaction(state, std::nullopt, "", "", "")).error(),
            "No wallet is loaded.");
  EXPECT_EQ(wait_for_task(save_collateral_claim_transaction(state, std::nullopt, "", "")).error(),
            "No wallet is loaded.");
}

TEST_F(LoanCommands, ARepaidBorrowerClaimsTheCollateralAndTheReasonGoesNowhere) {
  // With both balances at zero the wallet, as borrower, has repaid and may claim.
  answer_contract({{"remaining_balance_atomic", "0"}, {"remaining_after_pending_atomic", "0"}});
  node.set_reply_text(8, "claimed");
  const auto json = claim();
  ASSERT_TRUE(json) << json.error();
  EXPECT_EQ(testing::masked_compact_text(*json, "address"),
            R"({"txtype":9,"timestamp":1700000000,"contract_hash":")" + kSigned +
                R"(","address":"<signer>","txfee":300000000,"hash":"<hash>","signature":"<signature>"})");
  EXPECT_EQ((*json)["hash"], UnsignedCollateralClaimTransaction::create(9, testing::kFixedTime, kSigned,
                                                                        wallet.wallet.short_address, 300000000)
                                 .hash());
  const auto sent =
      wait_for_task(broadcast_collateral_claim_transaction(state, std::nullopt, node.address(), " " + kContract + " "));
  ASSERT_TRUE(sent) << sent.error();
  EXPECT_EQ(sent->response, "claimed");
  expect_last_request_verified(*json);

  const auto review = wait_for_task(save_collateral_claim_transaction(state, std::nullopt, node.address(), kContract));
  ASSERT_TRUE(review) << review.error();
  EXPECT_EQ(review->status, "ready");
  const std::string file = testing::read_file_text(unbroadcast_folder() / review->file_name);
  // What made the claim eligible must not leak into the record: neither the saved file nor the
  // signed JSON may contain the word "repaid".
  EXPECT_EQ(file.find("repaid"), std::string::npos);
  EXPECT_EQ(json->dump().find("repaid"), std::string::npos);
}

TEST_F(LoanCommands, OnlyTheClaimRuleDecidesWhoMayClaim) {
  // 864000 seconds before the fixed clock, long enough for the lender to claim on the default
  // contract.
  constexpr std::uint32_t kTenDaysEarlier = testing::kFixedTime - 10 * 86400;
  const std::string me = wallet.wallet.short_address;
  struct Case {
    std::map<std::string, std::string> contract;
    bool eligible;
  };
  // Eligibility depends on the wallet's role. A borrower must owe nothing on a contract that is
  // not inactive; a lender needs something overdue. In the last row the wallet is both: the early
  // start would satisfy the lender's rule, but the default balance still owed fails the
  // borrower's, and that one decides.
  const Case cases[] = {
      {{}, false},                                                      // borrower still owing
      {{{"remaining_balance_atomic", "0"}, {"status", "inactive"}}, false},
      {{{"borrower", std::string(40, 'e') + ".vqzt"}}, false},          // neither party
      {{{"borrower", kLender}, {"lender", me}}, false},                 // lender, nothing overdue yet
      {{{"borrower", kLender}, {"lender", me}, {"start_timestamp", std::to_string(kTenDaysEarlier)}}, true},
      {{{"lender", me}, {"start_timestamp", std::to_string(kTenDaysEarlier)}}, false},  // both: the borrower's rule
  };
  for (const Case& c : cases) {
    answer_contract(c.contract);
    const auto json = claim();
    if (c.eligible) {
      EXPECT_TRUE(json) << json.error();
    } else {
      EXPECT_EQ(json.error(), "This loan is not currently eligible for a collateral claim.");
    }
  }
  // An unreadable balance is an error that names the field, not a verdict of ineligible.
  answer_contract({{"remaining_balance_atomic", "x"}});
  EXPECT_EQ(claim().error(), "Loan contract response has invalid remaining_balance_atomic.");
  EXPECT_FALSE(broadcast_sent());
}

TEST_F(LoanCommands, APaymentSaveAsksTheNodeOnceAndIsListedReady) {
  answer_contract();
  const auto review =
      wait_for_task(save_loan_payment_transaction(state, std::nullopt, node.address(), kContract, "250"));
  ASSERT_TRUE(review) << review.error();
  EXPECT_EQ(review->status, "ready");
  // 250 atomic units show as 0.00000250, and the hash appears in small letters.
  EXPECT_EQ(review->summary, "Pay 0.00000250 toward loan " + kSigned);
  // 250 / 100 is 2.5, rounded up to 3.
  EXPECT_EQ(review->transaction["tip"], 3);
  EXPECT_EQ(node.requests().size(), 1u);
}

}  // namespace
}  // namespace qv
