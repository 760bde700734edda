// The loan contract text of a node: blocks, field lines, the number rule and the order in
// which a contract's keys are checked.
#include <gtest/gtest.h>

#include <string>

#include "lookups/loan_contracts.hpp"

namespace qv {
namespace {

// The span only points into the text and copies nothing, so the text must outlive it. Temporaries
// passed inside one call expression last until that expression ends.
std::span<const std::uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Every required key of one contract, with `extra` lines after them.
std::string contract_block(std::string_view hash, std::string_view start, std::string_view extra = "") {
  // The header line opens a block in the list reply. It holds no "=", so the single-contract
  // reader takes no field from it.
  std::string text = "contract_" + std::string(hash) + ":\n";
  text += "contract=" + std::string(hash) + "\nstatus=active\nstart_timestamp=" + std::string(start) + "\n";
  text +=
      "lender=aa.vqzt\nborrower=bb.vqzt\ncoin_loaned=gold\nloaned_count_atomic=1000\ncollateral=silver\n"
      "collateral_count_atomic=2000\npayment_type=m\nnumber_of_payments=12\npayment_value_atomic=90\n"
      "max_late_payments=2\nmax_late_value_atomic=50\ntotal_value_paid_atomic=180\npending_value_atomic=90\n"
      "remaining_balance_atomic=900\nremaining_after_pending_atomic=810\n";
  // Extra lines come last on purpose: a repeated key takes its last value, so a test can override
  // a good field by adding it again here.
  text += extra;
  return text;
}

TEST(LoanContractList, ReadsBlocksInReplyOrderWithEveryField) {
  // The lines before the first header belong to no contract, so "status=nothing" must not reach
  // the first one. The second block adds payments numbered 1, 2 and 4.
  const std::string reply = "ignored before the first header\nstatus=nothing\n" + contract_block("ab12", "1700000000") +
                            contract_block("cd34", "1600000000",
                                           "payment_1_txid=t1\npayment_1_amount=abc\npayment_2_txid=t2\n"
                                           "payment_2_payee=pp.vqzt\npayment_2_date=2024-01-02\npayment_4_txid=t4\n");
  auto contracts = parse_contract_list(bytes(reply));
  // Stops the test on an error, since everything below dereferences the result.
  ASSERT_TRUE(contracts) << contracts.error();
  ASSERT_EQ(contracts->size(), 2u);
  const LoanContractView& first = (*contracts)[0];
  EXPECT_EQ(first.contract, "ab12");
  EXPECT_EQ(first.status, "active");
  EXPECT_EQ(first.start_timestamp, 1700000000u);
  EXPECT_EQ(first.lender, "aa.vqzt");
  EXPECT_EQ(first.borrower, "bb.vqzt");
  EXPECT_EQ(first.loan_asset, "gold");
  EXPECT_EQ(first.loan_amount, "1000");
  EXPECT_EQ(first.collateral, "silver");
  EXPECT_EQ(first.collateral_amount, "2000");
  EXPECT_EQ(first.payment_period, "m");
  EXPECT_EQ(first.payment_number, 12);
  EXPECT_EQ(first.payment_amount, "90");
  EXPECT_EQ(first.grace_period, 2);
  EXPECT_EQ(first.max_late_value, "50");
  EXPECT_EQ(first.confirmed_paid, "180");
  EXPECT_EQ(first.pending_paid, "90");
  EXPECT_EQ(first.remaining_balance, "900");
  EXPECT_EQ(first.remaining_after_pending, "810");
  EXPECT_TRUE(first.payments.empty());

  // Payment amounts are never read as numbers; a gap (no payment 3) ends the list.
  const auto& payments = (*contracts)[1].payments;
  // Payments are looked up by number from 1 until one is absent, so payment 4 is not reached and
  // two remain.
  ASSERT_EQ(payments.size(), 2u);
  EXPECT_EQ(payments[0].txid, "t1");
  EXPECT_EQ(payments[0].amount, "abc");
  // An absent payee is left empty and is no error. Where there is one, payment_2_payee fills
  // payer.
  EXPECT_EQ(payments[0].payer, "");
  EXPECT_EQ(payments[1].payer, "pp.vqzt");
  EXPECT_EQ(payments[1].date, "2024-01-02");
}

TEST(LoanContractList, LineGrammar) {
  // Carriage returns, padding around "=" and headers, a value holding "=", a repeated key
  // (the last one wins), and keys matched with their case.
  std::string block = contract_block("ab12", "5");
  std::string reply;
  // Rewrites each line end as a carriage return and newline, so the whole block goes through the
  // reader in that form.
  for (char c : block) reply += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // Replaces the text before the first carriage return, the header, with one padded by spaces. It
  // must still open a block.
  reply.replace(0, reply.find('\r'), "  contract_ab12:  ");
  // The later "status = closed" replaces "active", spaces trimmed. "Contract=other" differs in
  // case from the required key and leaves contract alone, and neither "memo=a=b" nor a line with
  // an empty key may cause an error.
  reply += "status = closed \r\nmemo=a=b\r\nContract=other\r\ncontract_ab12: x\r\nContract_zz:\r\n=x\r\n";
  auto contracts = parse_contract_list(bytes(reply));
  ASSERT_TRUE(contracts) << contracts.error();
  ASSERT_EQ(contracts->size(), 1u);  // "contract_ab12: x" and "Contract_zz:" are field lines
  EXPECT_EQ((*contracts)[0].status, "closed");
  EXPECT_EQ((*contracts)[0].contract, "ab12");
}

TEST(LoanContractList, EmptyRepliesAndBlocks) {
  EXPECT_TRUE(parse_contract_list(bytes(""))->empty());
  // Fields without any header above them give an empty list, not an error.
  EXPECT_TRUE(parse_contract_list(bytes("contract=ab\nstatus=active\n"))->empty());
  // A header counts as a block even when nothing follows it, or when the name after "contract_" is
  // empty. The empty block then fails on the first required key instead of being skipped.
  for (const std::string& reply : {"contract_a:\ncontract_b:\n" + contract_block("b", "1"), std::string("contract_:\n\n\n")}) {
    EXPECT_EQ(parse_contract_list(bytes(reply)).error(), "Loan contract response is missing contract.") << reply;
  }
  // An error in a later block fails the whole list.
  EXPECT_EQ(parse_contract_list(bytes(contract_block("a", "1") + "contract_b:\ncontract=b\n")).error(),
            "Loan contract response is missing status.");
}

TEST(LoanContractList, NodeErrorsAndInvalidUtf8) {
  // A reply that starts with "error:" once trimmed is handed back as the error text, without the
  // outer spaces and newline.
  EXPECT_EQ(parse_contract_list(bytes("  error: no such address \n")).error(), "error: no such address");
  // The byte 0xff cannot occur in UTF-8, so one bad byte in a field no check asks for still fails
  // the whole reply.
  const std::string invalid = contract_block("ab", "1") + "memo=\xff\n";
  EXPECT_EQ(parse_contract_list(bytes(invalid)).error(), "Loan contract response was not valid UTF-8.");
  // The error test reads the text lossily first, so an error with bad bytes stays an error.
  EXPECT_EQ(parse_contract_list(bytes("error: bad \xff")).error(), "error: bad \xEF\xBF\xBD");
}

TEST(LoanContractList, NumberRuleAndNarrowing) {
  struct Case {
    std::string line;
    std::string expected_error;  // empty: accepted
  };
  // Each line is added after the valid block and overrides the good value there.
  // 18446744073709551615 is the largest unsigned 64-bit number and passes, while one more is
  // refused. A leading plus and zeros are allowed; a lone plus, a minus sign, inner spaces and the
  // 0x form are not.
  const Case cases[] = {
      {"loaned_count_atomic=+0042", ""},
      {"loaned_count_atomic=18446744073709551615", ""},
      {"loaned_count_atomic=", "Loan contract response has invalid loaned_count_atomic."},
      {"loaned_count_atomic=+", "Loan contract response has invalid loaned_count_atomic."},
      {"loaned_count_atomic=1 000", "Loan contract response has invalid loaned_count_atomic."},
      {"collateral_count_atomic=-1", "Loan contract response has invalid collateral_count_atomic."},
      {"collateral_count_atomic=18446744073709551616", "Loan contract response has invalid collateral_count_atomic."},
      {"remaining_after_pending_atomic=0x10", "Loan contract response has invalid remaining_after_pending_atomic."},
  };
  for (const Case& c : cases) {
    // The newline ends the added line, as for each other line of the block.
    auto contracts = parse_contract_list(bytes(contract_block("ab", "1", c.line + "\n")));
    if (c.expected_error.empty()) {
      ASSERT_TRUE(contracts) << c.line << ": " << contracts.error();
    } else {
      EXPECT_EQ(contracts.error(), c.expected_error) << c.line;
    }
  }
  auto plus = parse_contract_list(bytes(contract_block("ab", "1", "loaned_count_atomic=+0042\n")));
  // The amount is kept as the text of the parsed number, so the plus and the leading zeros are
  // gone.
  EXPECT_EQ((*plus)[0].loan_amount, "42");

  // The three narrow fields keep the low bits, without a range check.
  auto narrow = parse_contract_list(
      bytes(contract_block("ab", "4294967296", "number_of_payments=300\nmax_late_payments=256\n")));
  ASSERT_TRUE(narrow) << narrow.error();
  // 4294967296 is 2^32, so its low 32 bits are all zero.
  EXPECT_EQ((*narrow)[0].start_timestamp, 0u);
  // 300 - 256 = 44 is what eight bits keep of 300, and 256 itself becomes 0 in the grace period
  // below. Both lines were added after the block's own 12 and 2.
  EXPECT_EQ((*narrow)[0].payment_number, 44);
  EXPECT_EQ((*narrow)[0].grace_period, 0);
}

TEST(LoanContractView, RequiredKeysAreCheckedInTheirOrder) {
  // The map starts with contract alone and grows step by step, so each error names the first key
  // in the order that is still absent or unreadable.
  ContractFields fields{{"contract", "ab"}};
  EXPECT_EQ(loan_contract_view(fields).error(), "Loan contract response is missing status.");
  fields["status"] = "";  // an empty text is a value
  EXPECT_EQ(loan_contract_view(fields).error(), "Loan contract response is missing start_timestamp.");
  // A value that cannot be read is reported before any later key is looked at: borrower is still
  // absent here, yet the error is about start_timestamp.
  fields["start_timestamp"] = "soon";
  fields["lender"] = "x";
  EXPECT_EQ(loan_contract_view(fields).error(), "Loan contract response has invalid start_timestamp.");
  EXPECT_EQ(required_contract_field(fields, "borrower").error(), "Loan contract response is missing borrower.");
  // The error names the key that was asked for, whatever that field normally holds: "x" under
  // lender is simply not a number.
  EXPECT_EQ(parse_contract_u64(fields, "lender").error(), "Loan contract response has invalid lender.");
}

TEST(SingleContractReply, EveryLineWithAnEqualsSignGoesIntoOneMap) {
  auto fields = parse_single_contract_fields(bytes(contract_block("ab", "77")));
  ASSERT_TRUE(fields) << fields.error();
  EXPECT_EQ(fields->count("contract_ab:"), 0u);  // the header line holds no "="
  // The map is moved into the call and must not be read afterwards. The same view function thus
  // serves the single reply and the list's field rules.
  auto view = loan_contract_view(std::move(*fields));
  ASSERT_TRUE(view) << view.error();
  EXPECT_EQ(view->start_timestamp, 77u);
  EXPECT_EQ(parse_single_contract_fields(bytes("error: unknown contract")).error(), "error: unknown contract");
  // C0 80 is an overlong form of the zero byte, which UTF-8 forbids, so the check has to do more
  // than look for stray high bytes.
  EXPECT_EQ(parse_single_contract_fields(bytes("a=\xc0\x80")).error(), "Loan contract response was not valid UTF-8.");
}

// One contract's reply is tested for UTF-8 before the node-error test, unlike the list.
TEST(SingleContractReply, InvalidUtf8IsRefusedBeforeTheErrorTest) {
  // Three kinds of bad byte: 0xff at the end, 0xc3 without the continuation byte it needs, and
  // 0xfe before the word "error:". The first two would count as node errors if that test ran
  // first.
  for (const std::string reply : {"error: bad \xff", "  error:\xc3\n", "\xfe error: x"}) {
    EXPECT_EQ(parse_single_contract_fields(bytes(reply)).error(), "Loan contract response was not valid UTF-8.")
        << reply;
  }
  // With valid UTF-8 the error text survives: the outer space, tab and line end are trimmed, and
  // the two bytes c3 a9 stay as they are.
  EXPECT_EQ(parse_single_contract_fields(bytes(" \terror: caf\xc3\xa9 \r\n")).error(), "error: caf\xc3\xa9");
}

}  // namespace
}  // namespace qv
