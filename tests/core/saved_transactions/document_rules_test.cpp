/*
 * Feeds stored transaction documents to check_transaction_document and compares the answer with an
 * exact hash, signer list or error text. Valid fixtures come first; the rejection tests then
 * change a fresh copy, so each failure traces back to its change. Because the stored hash is
 * compared after the field rules, a change that obeys them still ends in the stale-hash message,
 * which the rule table uses as its sign of acceptance. The signers found there are plain address,
 * signature and role entries; checked_signer_address judges their form separately.
 */
#include "saved_transactions/document_rules.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/text.hpp"
#include "core/saved_transactions/valid_documents.hpp"
#include "core/standalone_tools/transaction_fixtures.hpp"

namespace qv {
namespace {

namespace fx = transaction_fixtures;

using namespace valid_documents;

TEST(DocumentRules, EveryAcceptedKindPassesWithItsSignersInOrder) {
  for (const Kind& kind : every_accepted_kind()) {
    const auto checked = check_transaction_document(kind.document, context());
    ASSERT_TRUE(checked) << kind.document["txtype"] << ": " << checked.error();
    EXPECT_EQ(checked->hash, kind.document["hash"]);
    // Every fixture is signed by kSender, but the loan payment by its borrower, kReceiver;
    // the second party of a swap or loan is kReceiver.
    const std::string first = kind.document["txtype"] == 8 ? fx::kReceiver : fx::kSender;
    std::vector<std::string> roles;
    for (const SignerCheck& signer : checked->signers) {
      // The role is added before the address is compared, so a size of 1 means the first signer
      // and anything larger the second party.
      roles.push_back(signer.role);
      EXPECT_EQ(signer.address, roles.size() == 1 ? first : fx::kReceiver) << signer.role;
    }
    EXPECT_EQ(roles, kind.roles);
  }
}

// The first list holds whole numbers that fit a byte but name no accepted kind; the second holds
// values that are no kind at all. The two get different texts.
TEST(DocumentRules, OnlyLedgerAndStorageKindsAreAccepted) {
  for (const int txtype : {0, 1, 13, 99, 113, 200, 201, 202, 255}) {
    Json document = valid_storage(113, nullptr);
    document["txtype"] = txtype;
    EXPECT_EQ(check_transaction_document(document, context()).error(), kUnsupportedImportKindText) << txtype;
  }
  // The kind is read exactly: 262 is no swap here, and neither is a text or a fraction.
  for (const char* txtype : {"262", "\"6\"", "6.0", "-6"}) {
    Json document = valid_swap();
    document["txtype"] = Json::parse(txtype);
    EXPECT_EQ(check_transaction_document(document, context()).error(), "Missing or invalid txtype.") << txtype;
  }
}

// One mutation of a valid document and what validation answers. A mutation that keeps the
// rules answers the hash message: every rule passed and only the stored hash is stale.
struct RuleCase {
  // A function and not a document, so each case starts from a newly built one and no change leaks
  // into the next.
  std::function<Json()> document;
  // May change several fields at once. Where two of them break a rule, the expected text shows
  // which rule is asked first.
  std::function<void(Json&)> change;
  std::string message;
};

// Expected wherever the changed value is acceptable: the fields pass, but the hash was computed
// over the old ones.
constexpr const char* kStaleHash = "Transaction hash does not match its fields.";

// Cases with two broken fields fix the order. A wrong ad type answers before an overlong keyword,
// a missing collateral amount before a missing timestamp, a low vanity fee before a bad address,
// an i8 value out of range before a missing fee, and an overlong storage key name before a bad key
// hash. Moving a rule changes which text the user sees even when the same documents are refused.
TEST(DocumentRules, FieldsAndRulesFailInTheirOrderWithTheirTexts) {
  // Captures the value by copy, since the returned function runs in the loop below, after the call
  // that made it has ended.
  const auto set = [](const char* key, Json value) {
    return [key, value](Json& document) { document[key] = value; };
  };
  // Limits are tested on both sides where that matters. The swap window is 2592000 seconds, 30
  // days of 86400: that many after the timestamp passes, one more fails, and an expiry equal to
  // now still passes. A grace period of 12 passes and 13 fails, so the loan fixture has 12
  // payments. A tip of 100 on 10000 is exactly 1%; on 150 the limit is 1.5, so a tip of 1 fails
  // and the share is not rounded down. Some text fields refuse less than their width: 39
  // characters fail for a 40-byte field.
  const RuleCase cases[] = {
      // Readers: wrong types and widths fail like absent keys.
      {[] { return with_hash(fx::transfer()); }, set("value", "1"), "Missing or invalid value."},
      {[] { return with_hash(fx::transfer()); }, set("coin", 5), "Missing or invalid coin."},
      {[] { return with_hash(fx::transfer()); }, set("txfee", -1), "Missing or invalid txfee."},
      {[] { return with_hash(fx::transfer()); }, set("timestamp", 4294967296), "Missing or invalid timestamp."},
      // A present series must be an integer; only an absent one is 0.
      {[] { return with_hash(fx::transfer()); }, set("nft_series", "x"), "Missing or invalid nft_series."},
      {[] { return with_hash(fx::transfer()); }, [](Json& d) { d.erase("nft_series"); }, kStaleHash},
      {[] { return with_hash(fx::create_token()); }, set("hard_limit", true), "Missing or invalid hard_limit."},
      {[] { return with_hash(fx::create_token()); }, set("hard_limit", 257), "Missing or invalid hard_limit."},
      {[] { return with_hash(fx::create_nft()); }, set("count", 4294967297), "Missing or invalid count."},
      // Marketing.
      {valid_marketing, set("ad_type", " Banner "), kStaleHash},
      {valid_marketing, [](Json& d) { d["ad_type"] = "video"; d["keyword"] = std::string(39, 'k'); },
       "Marketing ad type must be banner, social, or text."},
      {valid_marketing, set("keyword", std::string(39, 'k')), "Marketing keyword must use its 40-byte field."},
      {valid_marketing, set("displayed", std::string(101, 'd')),
       "Marketing display location must use its 100-byte field."},
      {valid_marketing, set("txfee", 99999999),
       "Marketing transaction fee is below the minimum required fee of 100000000."},
      {valid_marketing, set("impression_value", 65536), "Missing or invalid impression_value."},
      // Swap: the 30-day window, expiry against now, both fees.
      {valid_swap, set("offer_expiration", 1700000004 + 2592000), kStaleHash},
      {valid_swap, set("offer_expiration", 1700000004 + 2592001), "Swap expiration is outside the valid 30-day window."},
      {valid_swap, set("offer_expiration", 1700000003), "Swap expiration is outside the valid 30-day window."},
      {valid_swap, [](Json& d) { d["timestamp"] = 1600000000; d["offer_expiration"] = 1600000001; },
       "This swap offer has expired."},
      {valid_swap, set("offer_expiration", kNow), kStaleHash},
      {valid_swap, set("txfee2", 99999999), "Each swap signer must pay at least 100000000."},
      {valid_swap, set("value2", "1"), "Missing or invalid value2."},
      // Loan contract.
      {valid_loan, set("loan_coin", "VQZT"), "Loan asset must use its canonical 15-byte field."},
      {valid_loan, set("collateral", fx::padded("ART_12", 21)), "Loan collateral must use its canonical 21-byte field."},
      {valid_loan, set("collateral", fx::padded("VQZT", 21)), kStaleHash},
      {valid_loan, set("payment_number", 0),
       "Loan, collateral, payment amount, and payment count must be greater than zero."},
      {valid_loan, set("payment_period", "D"), "Loan payment period must be daily, weekly, or monthly."},
      {valid_loan, set("payment_period", "daily"), "Loan payment period must be daily, weekly, or monthly."},
      {valid_loan, set("payment_amount", 1000001), "A single payment cannot exceed the loan amount."},
      {valid_loan, [](Json& d) { d["loan_amount"] = 18446744073709551615u; d["payment_amount"] = 9223372036854775808u;
                                 // An overdue limit of zero cannot exceed the loan amount, and the
                                 // payment of 2 to the 63rd is below the loan amount, so neither
                                 // of those rules answers. Two such payments already reach 2 to
                                 // the 64th, and the schedule has more.
                                 d["max_late_value"] = 0; },
       "Loan repayment schedule overflowed."},
      {valid_loan, set("payment_number", 11), "Scheduled payments do not repay the loan principal."},
      {valid_loan, set("grace_period", 12), kStaleHash},
      {valid_loan, set("grace_period", 13), "Missed-payment allowance cannot exceed the payment count."},
      {valid_loan, set("max_late_value", 1000001), "Maximum overdue value cannot exceed the loan amount."},
      {valid_loan, set("txfee", 299999999), "Loan lender fee is below the minimum required fee of 300000000."},
      {valid_loan, [](Json& d) { d.erase("collateral_amount"); d.erase("timestamp"); },
       "Missing or invalid collateral amount."},
      // Loan payment, claim, burn, vanity.
      {valid_loan_payment, set("payback_amount", 0), "Loan payment must be greater than zero."},
      {valid_loan_payment, set("txfee", 999999), "Loan payment fee is below the minimum required fee of 1000000."},
      {valid_loan_payment, [](Json& d) { d["payback_amount"] = 10000; d["tip"] = 100; }, kStaleHash},
      {valid_loan_payment, [](Json& d) { d["payback_amount"] = 10000; d["tip"] = 99; },
       "Loan payment tip must be at least 1%."},
      {valid_loan_payment, [](Json& d) { d["payback_amount"] = 150; d["tip"] = 1; },
       "Loan payment tip must be at least 1%."},
      {valid_loan_payment, [](Json& d) { d.erase("tip"); }, "Missing or invalid tip."},
      {valid_claim, set("txfee", 299999999), "Collateral claim fee is below the minimum required fee of 300000000."},
      {valid_burn, set("coin", fx::padded("vqzt", 15)), "Base coin cannot be burned."},
      {valid_burn, set("coin", kBase), "Burn asset must use its canonical 15-byte field."},
      {valid_burn, set("coin", "abc"), "Burn asset must use its canonical 15-byte field."},
      {valid_burn, set("value", 0), "Burn amount must be greater than zero."},
      {valid_burn, set("txfee", 9999), "Burn transaction fee is below the minimum required fee of 10000."},
      {valid_burn, [](Json& d) { d.erase("nft_series"); }, "Missing or invalid nft_series."},
      {valid_vanity, [](Json& d) { d["txfee"] = 499999999; d["address"] = "x"; },
       "Vanity address transaction fee is below the minimum required fee of 500000000."},
      {valid_vanity, set("address", "x"), "Vanity owner address is invalid."},
      {valid_vanity, set("vanity_address", "alice"), "Vanity address is invalid."},
      // Data storage: nested or top-level fields, values, common checks.
      {valid_storage_key, set("txfee", 49999999999),
       "Storage key transaction fee is below the minimum required fee of 50000000000."},
      {valid_storage_key, set("address", "x"), "Storage key creator address is invalid."},
      {[] { return valid_storage(101, true); }, set("value", 1), "Missing or invalid storage bool value."},
      {[] { return valid_storage(102, 200); }, set("value", 300), "Missing or invalid value."},
      {[] { return valid_storage(106, 1); }, set("value", "+340282366920938463463374607431768211455 "), kStaleHash},
      {[] { return valid_storage(106, 1); }, set("value", "340282366920938463463374607431768211456"),
       "Missing or invalid storage u128 value."},
      {[] { return valid_storage(106, 1); }, set("value", -1), "Missing or invalid value."},
      {[] { return valid_storage(108, 1); }, [](Json& d) { d["value"] = -129; d.erase("txfee"); },
       "Storage i8 value is out of range."},
      {[] { return valid_storage(109, 1); }, set("value", 32768), "Storage i16 value is out of range."},
      {[] { return valid_storage(110, 1); }, set("value", "-2147483649"), "Storage i32 value is out of range."},
      {[] { return valid_storage(111, 1); }, set("value", "9223372036854775808"), "Storage i64 value is out of range."},
      {[] { return valid_storage(105, 1); }, set("storagekey", ascii_uppercase(fx::kStorageHash)), kStaleHash},
      {[] { return valid_storage(105, 1); }, set("key", std::string(49, 'k')),
       "Storage field key must use its 50-byte field."},
      {[] { return valid_storage(105, 1); }, [](Json& d) { d["key"] = std::string(49, 'k'); d["storagekey"] = "abcd"; },
       "Storage key hash must be a 32-byte hexadecimal value."},
      {[] { return valid_storage(105, 1); }, set("address", "x"), "Storage value writer address is invalid."},
      {[] { return valid_storage(105, 1); }, set("txfee", 99999999),
       "Storage value transaction fee is below the minimum required fee of 100000000."},
      {[] { return valid_storage(107, nullptr); }, set("value", std::string(179, 'v')),
       "Storage string value must use its 180-byte field."},
      {[] { return valid_storage(107, nullptr); }, set("previous", "0"), kStaleHash},
      {[] { return valid_storage(107, nullptr); }, set("previous", "nope"),
       "Invalid storage key hash: Invalid character 'n' at position 0"},
      {[] { return valid_storage(105, 1); }, [](Json& d) { d["unsigned_storageu64"] = 5; },
       "Missing or invalid timestamp."},
  };
  // One loop serves refused and accepted changes alike, because a stale hash is an error as well.
  // A change that left the hash valid would fail here.
  for (const RuleCase& c : cases) {
    Json document = c.document();
    c.change(document);
    const auto checked = check_transaction_document(document, context());
    // Stops the test at the first document that passes, since asking a successful result for its
    // error would be meaningless.
    ASSERT_FALSE(checked) << c.message;
    EXPECT_EQ(checked.error(), c.message) << "txtype " << document["txtype"];
  }
}

// A storage record may sit under its own key instead of at the top level, and both layouts must
// give the same hash. The rule table holds the counterpart: once that key is present it is read
// even if it holds a plain 5, and the top-level fields do not fill in.
TEST(DocumentRules, ANestedStorageRecordIsReadInsteadOfTheTopLevel) {
  Json top = valid_storage(105, 7);
  Json nested = Json::object();
  for (const char* key : {"storagekey", "key", "value", "address", "txfee"}) nested[key] = top[key];
  // The nested record calls its time "time", where the flat document says "timestamp".
  nested["time"] = top["timestamp"];
  // The kind, hash and signature stay at the top level. The top-level value is a text that no u64
  // reader could take, so the check can pass only if the nested 7 is read.
  Json document = {{"txtype", 105}, {"unsigned_storageu64", nested}, {"hash", top["hash"]},
                   {"signature", fx::kSignature}, {"value", "ignored"}};
  const auto checked = check_transaction_document(document, context());
  ASSERT_TRUE(checked) << checked.error();
  // The hash was made from the flat document, so equality shows that the nested fields came
  // through unchanged.
  EXPECT_EQ(checked->hash, top["hash"]);
}

TEST(DocumentRules, SignatureKeysComeBeforeTheStoredHash) {
  Json transfer = with_hash(fx::transfer());
  Json unsigned_transfer = transfer;
  // Both keys are removed, and the answer names the signature, so it is looked up before the hash.
  unsigned_transfer.erase("signature");
  unsigned_transfer.erase("hash");
  EXPECT_EQ(check_transaction_document(unsigned_transfer, context()).error(), "Missing or invalid signature.");
  Json no_hash = transfer;
  no_hash.erase("hash");
  EXPECT_EQ(check_transaction_document(no_hash, context()).error(), "Missing or invalid hash.");
  Json padded_hash = transfer;
  // Blanks around the stored hash are trimmed, but its letters are compared as they stand, so the
  // uppercase copy below is stale.
  padded_hash["hash"] = "  " + transfer["hash"].get<std::string>() + " ";
  EXPECT_TRUE(check_transaction_document(padded_hash, context()));
  Json upper_hash = transfer;
  upper_hash["hash"] = ascii_uppercase(transfer["hash"].get<std::string>());
  EXPECT_EQ(check_transaction_document(upper_hash, context()).error(), kStaleHash);

  // A half-signed offer has one signer to confirm; a blank second signature is none.
  Json offer = valid_swap();
  // A second signature of blanks counts as absent, which leaves the offer valid with one signer
  // instead of failing it.
  offer["signature2"] = "   ";
  EXPECT_EQ(check_transaction_document(offer, context()).value().signers.size(), 1u);
  // The first signature has no such leniency: without it there is no signer, and the document is
  // refused.
  offer.erase("signature1");
  EXPECT_EQ(check_transaction_document(offer, context()).error(), "Missing or invalid signature1.");
}

// Checks the step after the document rules, where a signer's address and signature are judged as
// text. Both may be in uppercase, but neither is trimmed: a newline after the signature or a blank
// before the address is refused.
TEST(DocumentRules, SignaturesAndSignersMustHaveTheirForm) {
  const std::string upper_address = ascii_uppercase(fx::kSender);
  struct Case {
    std::string address;
    std::string signature;
    std::string answer;
  };
  // The malformed cases are cut from or added to this one valid signature. 1331 digits and a "g"
  // make 1332 characters, of which the last is no hex digit.
  const std::string digits = fx::kSignature;
  // The answer is either the address or the error text. An uppercase address comes back in
  // lowercase, so callers compare one form. An address left-padded with blanks to a short name is
  // refused as a signer.
  const Case cases[] = {
      {upper_address, digits, fx::kSender},
      {fx::kSender, ascii_uppercase(digits.substr(0, 10)) + digits.substr(10), fx::kSender},
      {fx::kSender, digits + "\n", "Burn signature is missing or malformed."},
      {fx::kSender, digits.substr(0, 1330), "Burn signature is missing or malformed."},
      {fx::kSender, digits + "ab", "Burn signature is missing or malformed."},
      {fx::kSender, "", "Burn signature is missing or malformed."},
      {fx::kSender, digits.substr(0, 1331) + "g", "Burn signature is missing or malformed."},
      {" " + fx::kSender, digits, "Burn signature signer address is invalid."},
      {"               alice.vqzt", digits, "Burn signature signer address is invalid."},
  };
  for (const Case& c : cases) {
    // The third member, the role, opens the error sentence, which is why each refusal begins with
    // "Burn signature".
    const auto address = checked_signer_address(SignerCheck{c.address, c.signature, "Burn signature"});
    // Folds success and failure into one string, so a single column can hold both. An error where
    // an address was expected then shows its text in the failure output.
    EXPECT_EQ(address ? *address : address.error(), c.answer) << c.address;
  }
}

}  // namespace
}  // namespace qv
