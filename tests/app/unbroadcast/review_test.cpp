// The review's status for every shape of saved transaction, from the record the one reader
// read: two-party offers by their rebuilt hash and whose signature is missing, single-signer
// kinds by their signature's form, and every file the reader or the kind's rules refuse as
// "invalid" with the sentence that names why. Also the record and signatures the page draws
// its rows from, and the summary line.
#include "wallet_app/commands_transactions/unbroadcast/unbroadcast_review.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "common/text.hpp"
#include "core/saved_transactions/valid_documents.hpp"
#include "saved_transactions/stored_fields.hpp"

namespace qv {
namespace {

namespace fx = transaction_fixtures;
namespace vd = valid_documents;

// The document with the hash of the record it reads into (kept as it is when it does not read).
Json rehashed(Json document) {
  // The change is made first and the hash second, so hash and fields agree again. The "expired
  // swap" case relies on this: its new times alter the hashed record, and with the old hash left
  // in place a hash mismatch would be a second fault beside the one under test.
  document = fx::parsed(document);
  if (auto record = read_saved_record(document)) document["hash"] = record->hash();
  return document;
}

Json fresh_swap() {
  // The hash is left alone after the signature is emptied, because signatures are not part of the
  // hashed record. The key itself stays with an empty text; dropping the key is tried separately,
  // in the loan case that erases signature2.
  Json swap = vd::valid_swap();
  swap["signature2"] = "";
  return swap;
}

Json signed_loan() { return vd::valid_loan(); }

// The review of a file named after its stored hash, in the documents' context.
UnbroadcastTransactionReview review_of(const Json& document, const std::optional<std::string>& viewer,
                                       std::optional<std::string> name = std::nullopt) {
  // Taking the name from the stored hash satisfies the file-name rule by default, so a case fails
  // for the reason it is about. Even the loan whose hash is in capitals gets a matching name and
  // so reaches "invalid_hash" instead of the name mismatch.
  const std::string file_name = name ? *name : optional_string(document, "hash") + ".json";
  return build_unbroadcast_review(file_name, document, viewer, Result<DocumentContext>(vd::context()));
}

// The document is held as a function, so the loop builds it when its row is run. A viewer of
// nullopt stands for no wallet, and the message is compared whole, not by a prefix.
struct ReviewCase {
  const char* name;
  std::function<Json()> document;
  std::optional<std::string> viewer;
  std::string status;
  std::string message;
};

TEST(UnbroadcastReview, EveryStatusOfOffersAndSingleSignerKinds) {
  const std::string sender1 = fx::kSender;
  const std::string sender2 = fx::kReceiver;
  // Joins a maker and an edit into one new maker. Both are captured by value because the returned
  // function outlives this call, and each run starts from a newly made document, so one row's edit
  // cannot reach another row.
  const auto changed = [](std::function<Json()> make, std::function<void(Json&)> change) {
    return [make, change] {
      Json document = make();
      change(document);
      return document;
    };
  };
  // The viewer's address is trimmed before it is compared: sender2 with a blank on both sides
  // still gets "needs_active_signature", while two blanks alone give the same answer as no wallet.
  // Fields are edited without a new hash where the mismatch, the signature or an unreadable field
  // is the point, and rehashed where a rule about times or fees is.
  const ReviewCase cases[] = {
      {"fresh swap seen by its maker", fresh_swap, sender1, "needs_other_signature",
       "Your sender1 signature is present. Awaiting sender2 signature from " + sender2 + "."},
      {"fresh swap seen by its counterparty", fresh_swap, " " + sender2 + " ", "needs_active_signature",
       "Review the swap terms, then sign and broadcast as sender2."},
      {"fresh swap with no wallet", fresh_swap, std::nullopt, "needs_other_signature",
       "Awaiting sender2 signature from " + sender2 + "."},
      {"fresh swap seen with a blank address", fresh_swap, "  ", "needs_other_signature",
       "Awaiting sender2 signature from " + sender2 + "."},
      {"loan with both signatures", signed_loan, std::nullopt, "ready", "Ready to broadcast."},
      {"loan with both signatures seen by its lender", signed_loan, sender1, "ready", "Ready to broadcast."},
      {"loan with a changed asset", changed(signed_loan, [](Json& l) { l["loan_coin"] = "VQZT          x"; }), sender2,
       "invalid_hash", "Loan hash does not match the transaction fields."},
      {"loan with its hash in capitals",
       changed(signed_loan, [](Json& l) { l["hash"] = ascii_uppercase(l["hash"].get<std::string>()); }), sender2,
       "invalid_hash", "Loan hash does not match the transaction fields."},
      {"swap without value2", changed(fresh_swap, [](Json& s) { s.erase("value2"); }), sender2, "invalid",
       "Missing or invalid value2."},
      // The kind is read as it stands: no low bits, no fraction, no text.
      {"swap stored as 262", changed(fresh_swap, [](Json& s) { s["txtype"] = 262; }), sender2, "invalid",
       "Missing or invalid txtype."},
      {"swap stored as 6.0", changed(fresh_swap, [](Json& s) { s["txtype"] = 6.0; }), sender2, "invalid",
       "Missing or invalid txtype."},
      {"swap stored as \"6\"", changed(fresh_swap, [](Json& s) { s["txtype"] = "6"; }), sender2, "invalid",
       "Missing or invalid txtype."},
      {"a kind no save command writes", [] { return Json{{"txtype", 113}, {"hash", "abc"}}; }, sender1, "invalid",
       std::string(kUnsupportedImportKindText)},
      {"swap missing its first signature",
       changed(fresh_swap, [](Json& s) { s["signature1"] = ""; s["signature2"] = fx::kOtherSignature; }), sender1,
       "needs_active_signature", "Needs sender1 signature from " + sender1 + "."},
      {"loan with a bad first signature, seen by its borrower",
       changed(signed_loan, [](Json& l) { l["signature1"] = "zz"; l["signature2"] = ""; }), sender2,
       "invalid_signature", "Loan has malformed signature data."},
      {"loan with a bad first signature and a second", changed(signed_loan, [](Json& l) { l["signature1"] = "zz"; }),
       sender2, "invalid_signature", "Loan has malformed signature data."},
      {"loan seen by its lender before the borrower signed", changed(signed_loan, [](Json& l) { l.erase("signature2"); }),
       sender1, "needs_other_signature",
       "Your lender signature is present. Awaiting borrower signature from " + sender2 + "."},
      {"loan with a second signature that is no text", changed(signed_loan, [](Json& l) { l["signature2"] = 5; }),
       sender2, "invalid", "Missing or invalid signature2."},
      {"expired swap", changed(fresh_swap, [](Json& s) {
         // The expiration lies one second before the context's now, and the timestamp two hours
         // before it, so the offer still ends after it began. The rehash has to come last to cover
         // both new times.
         s["timestamp"] = vd::kNow - 7200; s["offer_expiration"] = vd::kNow - 1; s = rehashed(s); }),
       sender2, "invalid", "This swap offer has expired."},
      {"loan below its fee", changed(signed_loan, [](Json& l) { l["txfee"] = 1; l = rehashed(l); }), sender2, "invalid",
       "Loan lender fee is below the minimum required fee of 300000000."},
      {"transfer with 1330 digits",
       changed([] { return rehashed(fx::transfer()); }, [](Json& t) { t["signature"] = fx::kSignature.substr(2); }),
       std::nullopt, "invalid_signature", "Transaction has malformed signature data."},
      {"transfer with 1334 digits",
       changed([] { return rehashed(fx::transfer()); }, [](Json& t) { t["signature"] = fx::kSignature + "ab"; }),
       std::nullopt, "invalid_signature", "Transaction has malformed signature data."},
      {"transfer with a letter that is no digit",
       changed([] { return rehashed(fx::transfer()); }, [](Json& t) { t["signature"] = "x" + fx::kSignature.substr(1); }),
       std::nullopt, "invalid_signature", "Transaction has malformed signature data."},
      {"transfer with a padded signature",
       changed([] { return rehashed(fx::transfer()); }, [](Json& t) { t["signature"] = " " + fx::kSignature; }),
       std::nullopt, "invalid_signature", "Transaction has malformed signature data."},
      {"transfer with capital digits",
       changed([] { return rehashed(fx::transfer()); }, [](Json& t) { t["signature"] = ascii_uppercase(fx::kSignature); }),
       std::nullopt, "ready", "Ready to broadcast."},
      {"transfer without a signature", changed([] { return rehashed(fx::transfer()); }, [](Json& t) { t.erase("signature"); }),
       std::nullopt, "invalid_signature", "Transaction has malformed signature data."},
      {"a JSON value that is no object", [] { return Json(42); }, sender1, "invalid", "Missing or invalid txtype."},
  };
  for (const ReviewCase& c : cases) {
    const UnbroadcastTransactionReview review = review_of(c.document(), c.viewer);
    EXPECT_EQ(review.status, c.status) << c.name;
    EXPECT_EQ(review.status_message, c.message) << c.name;
    // Both flags are tied to the status in each direction. A swap lacking its first signature is
    // therefore signable by sender1, and a row with "invalid_hash" or "invalid_signature" allows
    // neither action.
    EXPECT_EQ(review.can_sign, c.status == "needs_active_signature") << c.name;
    EXPECT_EQ(review.can_broadcast, c.status == "ready") << c.name;
    // A bad hash or a malformed signature still leaves a record for the page to show. The reverse
    // is not claimed: an "invalid" review may or may not have one. Where there is no record, there
    // must be no signature rows either.
    if (c.status != "invalid") EXPECT_TRUE(review.record.is_object()) << c.name;
    if (review.record.is_null()) EXPECT_TRUE(review.signatures.empty()) << c.name;
  }
}

TEST(UnbroadcastReview, AFileNamedOtherwiseThanItsHashIsInvalid) {
  const Json loan = signed_loan();
  const std::string hash = loan["hash"];
  // The extension is compared without regard to case, but the rest of the name must be the hash
  // exactly. The loop then shows that another word, another 64-digit name and even one leading
  // blank are refused.
  EXPECT_EQ(review_of(loan, std::nullopt, hash + ".JSON").status, "ready");
  for (const std::string& name : {std::string("offer.json"), std::string(64, '0') + ".json", " " + hash + ".json"}) {
    const auto review = review_of(loan, std::nullopt, name);
    EXPECT_EQ(review.status, "invalid") << name;
    EXPECT_EQ(review.status_message, kFileNameHashMismatchText) << name;
    // The txid comes from the document's own hash, not from the file name, and it is filled in
    // although the review is "invalid".
    EXPECT_EQ(review.txid, hash) << name;
  }
}

TEST(UnbroadcastReview, TheRecordIsWhatTheReaderReadWithEveryDigit) {
  Json swap = fresh_swap();
  // This is 2^53 + 1, the first whole number a double cannot hold; passing through one would end
  // it in 992. The tip is beyond that limit as well, which is why the record is expected to carry
  // numbers as decimal text.
  swap["value2"] = 9007199254740993u;
  swap["tip2"] = 184467440737095517u;
  swap = rehashed(swap);
  const auto review = review_of(swap, fx::kReceiver);
  ASSERT_EQ(review.status, "needs_active_signature") << review.status_message;
  EXPECT_EQ(review.txid, swap["hash"]);
  const Json& record = review.record;
  ASSERT_TRUE(record.is_object());
  std::vector<std::string> keys;
  // Keys are gathered as the record yields them, so the comparison below fixes their order as well
  // as their set. The hash and the two signatures are not among the fifteen names.
  for (auto member = record.begin(); member != record.end(); ++member) keys.push_back(member.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"txtype", "timestamp", "offer_expiration", "ticker1", "nft_series1",
                                            "value1", "ticker2", "nft_series2", "value2", "sender1", "sender2", "tip1",
                                            "tip2", "txfee1", "txfee2"}));
  EXPECT_EQ(record["txtype"], "6");
  EXPECT_EQ(record["value2"], "9007199254740993");
  EXPECT_EQ(record["tip2"], "184467440737095517");
  EXPECT_EQ(record["ticker2"], fx::kToken);  // padding kept: the page trims for display
  // The page gets whether a signature is there, not its text. The emptied signature2 counts as
  // absent.
  EXPECT_EQ(review.signatures, (Json{{"signature1", true}, {"signature2", false}}));
  // Amounts are split at the eighth digit from the right: 9007199254740993 becomes 90071992 and
  // 54740993. The ticker appears without the padding that the record keeps.
  EXPECT_EQ(review.summary, "0.00000100 VQZT for 90071992.54740993 TOKEN #3");

  const auto transfer = review_of(rehashed(fx::transfer()), std::nullopt);
  EXPECT_EQ(transfer.signatures, (Json{{"signature", true}}));
  EXPECT_EQ(transfer.record["time"], "258");  // the record's own key, not the file's

  // This is -2^127, the lowest signed 128-bit value, so it is handed over as text and must come
  // back with all its digits. The boolean below, by contrast, stays a JSON boolean in the record
  // instead of turning into text.
  Json storage = vd::valid_storage(112, "-170141183460469231731687303715884105728");
  const auto wide = review_of(storage, std::nullopt);
  EXPECT_EQ(wide.record["value"], "-170141183460469231731687303715884105728");
  Json flag = vd::valid_storage(101, true);
  EXPECT_EQ(review_of(flag, std::nullopt).record["value"], true);
}

TEST(UnbroadcastReview, ALoanWithOnlyTheSecondSpellingShowsItsValueAndBothAreRefused) {
  Json loan = signed_loan();
  const Json amount = loan["collateral_amount"];
  loan.erase("collateral_amount");
  loan["collateral_value"] = amount;
  // The document is not rehashed after the key is renamed, so "ready" proves that both spellings
  // fill the same hashed field. The record then shows the value under the first spelling,
  // whichever one the file used.
  const auto second = review_of(loan, std::nullopt);  // same record, same hash
  EXPECT_EQ(second.status, "ready") << second.status_message;
  EXPECT_EQ(second.record["collateral_amount"], amount.dump());

  Json time = signed_loan();
  const Json start = time["timestamp"];
  time.erase("timestamp");
  time["time"] = start;
  EXPECT_EQ(review_of(time, std::nullopt).status, "ready");
  EXPECT_EQ(review_of(time, std::nullopt).record["timestamp"], start.dump());

  // The hostile loan: the real start and collateral under the second spellings, fractions
  // under the first.
  Json hostile = signed_loan();
  // Both pairs are doubled here, and the assertions peel the faults off one at a time. The
  // collateral pair is reported first; with collateral_value gone, the fractional
  // collateral_amount is; with that set to 1, the timestamp pair finally is. A change in the order
  // of the reader's checks would show up here.
  hostile["time"] = hostile["timestamp"];
  hostile["timestamp"] = 1893456000.0;
  hostile["collateral_value"] = 1000000000000;
  hostile["collateral_amount"] = 1000000000.0;
  auto review = review_of(hostile, fx::kReceiver);
  EXPECT_EQ(review.status, "invalid");
  EXPECT_EQ(review.status_message, "collateral_amount and collateral_value cannot both be present.");
  EXPECT_TRUE(review.record.is_null());
  hostile.erase("collateral_value");
  review = review_of(hostile, fx::kReceiver);
  EXPECT_EQ(review.status_message, "Missing or invalid collateral amount.");
  hostile["collateral_amount"] = 1;
  EXPECT_EQ(review_of(hostile, fx::kReceiver).status_message, "timestamp and time cannot both be present.");
}

TEST(UnbroadcastReview, SummariesWriteAmountsAsCoinsAndNameTheCollateral) {
  EXPECT_EQ(coin_amount_text(0), "0.00000000");
  EXPECT_EQ(coin_amount_text(100000000), "1.00000000");
  // The largest unsigned 64-bit amount leaves a remainder of 9551615 after division by 100000000,
  // which has seven digits, so it must be padded to 09551615.
  EXPECT_EQ(coin_amount_text(18446744073709551615u), "184467440737.09551615");
  Json transfer = fx::transfer();
  transfer["value"] = 5;
  transfer["receiver"] = " R ";
  // Rehashing inside the helper lets the edits above and below change fields freely. It looks at
  // the summary alone and makes no claim about the status.
  const auto summary = [](Json document) { return review_of(rehashed(std::move(document)), std::nullopt).summary; };
  EXPECT_EQ(summary(transfer), "0.00000005 VQZT #7 to R");
  Json nft = fx::create_nft();
  EXPECT_EQ(summary(nft), "Create collection of 10 TOKEN");
  // A series of 0 switches the wording from a collection to a single NFT.
  nft["series"] = 0;
  EXPECT_EQ(summary(nft), "Create NFT TOKEN");
  EXPECT_EQ(summary(fx::create_token()), "Create 5000.00000000 TOKEN");
  EXPECT_EQ(summary(fx::issue_token()), "Issue 184467440737.09551615 more TOKEN");
  EXPECT_EQ(summary(fx::contract_payment()), "Pay 0.00090000 toward loan " + fx::kContractHash);
  EXPECT_EQ(summary(fx::vanity_address()), "Vanity alice.vqzt");
  const Json burn = rehashed(fx::burn());
  // A burn has no wording of its own here, so its summary falls back to the first 16 characters of
  // its hash.
  EXPECT_EQ(summary(burn), burn["hash"].get<std::string>().substr(0, 16));
  EXPECT_EQ(summary(signed_loan()), "Loan 0.01000000 VQZT against 0.00000001 art_12 collateral from " + fx::kSender +
                                        " to " + fx::kReceiver);
  EXPECT_EQ(review_of(signed_loan(), std::nullopt).type_name, "Loan");

  // A number without a name keeps its value and is called "Unknown", while a text or a negative
  // number is reported as type 0. Kind 107 gets its name even though the document lacks everything
  // else and is refused.
  for (const auto& [txtype, type, name] : {std::tuple{Json(113), 113, "Unknown"}, std::tuple{Json("x"), 0, "Unknown"},
                                          std::tuple{Json(-6), 0, "Unknown"}, std::tuple{Json(107), 107, "Data Storage String"}}) {
    const auto review = review_of(Json{{"txtype", txtype}}, std::nullopt);
    EXPECT_EQ(review.transaction_type, type);
    EXPECT_EQ(review.type_name, name);
    EXPECT_EQ(review.txid, std::nullopt);
    EXPECT_EQ(review.status, "invalid");
  }
  EXPECT_EQ(unbroadcast_type_name(5), "Marketing");
  EXPECT_EQ(unbroadcast_type_name(12), "Vanity Address");
  EXPECT_EQ(unbroadcast_type_name(113), "Unknown");
  EXPECT_EQ(unbroadcast_type_name(1), "Unknown");
}

}  // namespace
}  // namespace qv
