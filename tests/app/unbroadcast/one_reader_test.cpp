// The one reader of a stored file, end to end against the fake node (which decodes every
// broadcast and checks both signatures): each hostile variant of a half-signed offer is
// refused with the same sentence by the review, the co-signature and the broadcast, with
// nothing signed, written or sent; files this wallet writes send the same bytes as before;
// a file replaced after its review is neither signed nor sent.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/unbroadcast/saved_documents.hpp"
#include "saved_transactions/saved_record.hpp"
#include "standalone_tools/transaction_creator.hpp"
#include "support/file_text.hpp"
#include "wallets/wallet.hpp"
#include "wallet_app/dispatcher.hpp"
#include "wallet_app/commands_transactions/unbroadcast/unbroadcast_commands.hpp"
#include "wallet_app/commands_transactions/unbroadcast/unbroadcast_review.hpp"
#include "wallet_app/commands_transactions/unbroadcast/unbroadcast_store.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
namespace fx = transaction_fixtures;
namespace vd = valid_documents;
using testing::read_file_text;
using testing::signed_document;

// The file text of `document` with the value of `key` written as `literal`, as it stands.
std::string with_literal(Json document, const std::string& key, const std::string& literal) {
  document[key] = "@@literal@@";
  std::string text = unbroadcast_file_text(document).value();
  // The quotes are part of the match, 11 characters and 2 quotes making the 13 replaced below, so
  // the literal lands bare and can be a number, null or an array.
  const auto at = text.find("\"@@literal@@\"");
  return text.replace(at, 13, literal);
}

// One altered offer: the label names it in a failure's trace, `text` is the whole file, and
// `error` is the exact sentence that the review, the co-signature and the broadcast must all give.
struct Hostile {
  std::string label;
  std::string text;
  std::string error;
};

// Every reader's key with a fraction, an exponent, each other JSON type and a value beyond
// its range; a second spelling beside the first; a kind that is no plain integer.
std::vector<Hostile> hostile_variants(const Json& offer) {
  // An offer that is not a swap is taken to be a loan, so only these two kinds may be passed in.
  const bool swap = offer["txtype"] == 6;
  std::vector<std::pair<std::string, std::string>> numbers;  // key, the value beyond its range
  std::vector<std::string> texts;
  if (swap) {
    // Each second value is the first integer that no longer fits the field: 2^32 for 32 bits, 2^64
    // for 64 bits.
    numbers = {{"timestamp", "4294967296"}, {"offer_expiration", "4294967296"}, {"nft_series1", "4294967296"},
               {"value1", "18446744073709551616"}, {"nft_series2", "4294967296"}, {"value2", "18446744073709551616"},
               {"tip1", "18446744073709551616"}, {"tip2", "18446744073709551616"}, {"txfee1", "18446744073709551616"},
               {"txfee2", "18446744073709551616"}};
    // Keys that must hold a string; they get the other JSON types below.
    texts = {"ticker1", "ticker2", "sender1", "sender2"};
  } else {
    // The two one-byte counts, `payment_number` and `grace_period`, already overflow at 256.
    numbers = {{"collateral_amount", "18446744073709551616"}, {"timestamp", "4294967296"},
               {"loan_amount", "18446744073709551616"}, {"payment_number", "256"},
               {"payment_amount", "18446744073709551616"}, {"grace_period", "256"},
               {"max_late_value", "18446744073709551616"}, {"txfee", "18446744073709551616"}};
    texts = {"loan_coin", "lender", "collateral", "borrower", "payment_period"};
  }
  std::vector<Hostile> variants;
  for (const auto& [key, beyond] : numbers) {
    // The stored number as text, from which look-alikes are made: 5 gives 5.0, 5e0, "5" and [5].
    // These carry the right value in the wrong form, so a reader that converts leniently would
    // accept them.
    const std::string value = offer[key].dump();
    // The collateral sentence is worded with a space where the others repeat the key, so it can't
    // be built from the key.
    const std::string error =
        key == "collateral_amount" ? "Missing or invalid collateral amount." : "Missing or invalid " + key + ".";
    for (const std::string& literal : {value + ".0", value + "e0", std::string("1e3"), "\"" + value + "\"", std::string("true"),
                                       std::string("null"), "[" + value + "]", std::string("{}"), std::string("-1"),
                                       beyond}) {
      variants.push_back({key + ": " + literal, with_literal(offer, key, literal), error});
    }
  }
  for (const std::string& key : texts) {
    for (const char* literal : {"5", "null", "false", "[]", "{}"}) {
      variants.push_back({key + ": " + literal, with_literal(offer, key, literal), "Missing or invalid " + key + "."});
    }
  }
  // Both spellings hold the same value here, so it is their presence together that is refused, not
  // a disagreement between them.
  Json both = offer;
  if (swap) {
    both["time"] = both["timestamp"];
    variants.push_back({"time beside timestamp", unbroadcast_file_text(both).value(),
                        "timestamp and time cannot both be present."});
  } else {
    both["collateral_value"] = both["collateral_amount"];
    variants.push_back({"collateral_value beside collateral_amount", unbroadcast_file_text(both).value(),
                        "collateral_amount and collateral_value cannot both be present."});
  }
  // 262 is 256 + 6 and would pass for a swap if it were cut down to one byte; 6.0 and 6e0 equal 6
  // but are not written as plain integers.
  for (const char* kind : {"6.0", "7.0", "6e0", "\"6\"", "262", "-6", "null"}) {
    variants.push_back({std::string("txtype: ") + kind, with_literal(offer, "txtype", kind), "Missing or invalid txtype."});
  }
  // A swap gives 128 variants: 10 numbers with 10 literals, 4 texts with 5, one double spelling
  // and 7 kinds. A loan gives 113.
  return variants;
}

// Plays both parties of an offer: `wallet` makes and signs it, and the helpers `cosign` and `send`
// act as the counterparty on a file in the folder.
class OneReader : public testing::SavedTransactionTest {
 protected:
  // Both parties sign first and the second signature is then blanked, which leaves the first one
  // as it was made and the offer waiting for the counterparty.
  Json half_signed(Json document) {
    Json offer = signed_document(std::move(document), wallet, counterparty);
    offer["signature2"] = "";
    return offer;
  }

  // Saves `document` as "<hash>.json" and answers the name.
  std::string saved_name(const Json& document) {
    // A failed save is recorded as a test failure and gives an empty name, so the helper does not
    // read a missing review.
    auto review = save_json_unbroadcast_transaction(document, std::nullopt);
    EXPECT_TRUE(review) << review.error();
    return review ? review->file_name : std::string();
  }

  fs::path file_of(const std::string& name) const { return unbroadcast_folder() / name; }

  // Puts any text in place, malformed or under a name that doesn't match, without going through
  // the wallet's save. An existing file of that name is replaced.
  void write(const std::string& name, const std::string& text) {
    fs::create_directories(unbroadcast_folder());
    testing::write_file_text(file_of(name), text);
  }

  // `reviewed` is the txid the user saw in the review. Passing it on lets the command notice that
  // the file now holds something else. Waits for the task and returns its result.
  Result<UnbroadcastTransactionReview> cosign(const std::string& name, const std::string& reviewed) {
    return wait_for_task(sign_unbroadcast_transaction(counterparty_state, std::nullopt, node.address(), name, reviewed));
  }

  // Like `cosign`, bound to the reviewed txid and run with the counterparty's state.
  Result<BroadcastUnbroadcastResult> send(const std::string& name, const std::string& reviewed) {
    return wait_for_task(broadcast_unbroadcast_transaction(counterparty_state, node.address(), name, reviewed));
  }
};

// Writes each variant under the offer's own name and takes it through the three paths in turn,
// expecting one sentence from all of them and an untouched file after each.
TEST_F(OneReader, EveryHostileVariantIsRefusedAlikeByReviewCoSignatureAndBroadcast) {
  for (const Json& offer : {half_signed(vd::valid_swap()), half_signed(vd::valid_loan())}) {
    // The name matches the unchanged hash, so a refusal comes from the altered content and not
    // from a name mismatch.
    const std::string name = offer["hash"].get<std::string>() + ".json";
    for (const Hostile& variant : hostile_variants(offer)) {
      SCOPED_TRACE(variant.label);
      write(name, variant.text);
      const auto review = load_unbroadcast_transaction(counterparty_state, name);
      // An unreadable transaction still yields a review; the refusal is in its status, so the user
      // can be shown the reason.
      ASSERT_TRUE(review) << review.error();
      EXPECT_EQ(review->status, "invalid");
      EXPECT_EQ(review->status_message, variant.error);
      EXPECT_FALSE(review->can_sign || review->can_broadcast);
      // Nothing that could be taken for the offer's terms or signatures is shown when the record
      // can't be read.
      EXPECT_TRUE(review->record.is_null());
      EXPECT_EQ(review->signatures, Json::object());
      EXPECT_EQ(review->txid, offer["hash"]);  // the stored text, since no record was read
      // Using the txid just reviewed gets past the check for a changed file, so the variant's own
      // error is what comes back.
      const std::string reviewed = review->txid.value_or("");
      EXPECT_EQ(cosign(name, reviewed).error(), variant.error);
      EXPECT_EQ(read_file_text(file_of(name)), variant.text);  // no signature2 written
      EXPECT_EQ(send(name, reviewed).error(), variant.error);
      // A refused broadcast must leave the saved file in the folder.
      EXPECT_TRUE(fs::exists(file_of(name)));
    }
    fs::remove(file_of(name));
  }
  // Checked after both offers, so it covers every variant of each.
  EXPECT_TRUE(node.requests().empty());  // not even a signature check
}

// The issue's hostile loan: the real start and collateral moved to the second spellings,
// fractions under the first, hash and lender signature unchanged.
TEST_F(OneReader, TheLoanWithTwoSpellingsOfItsTermsIsNeitherSignedNorSent) {
  Json loan = half_signed(vd::valid_loan());
  const std::string name = loan["hash"].get<std::string>() + ".json";
  loan["time"] = loan["timestamp"];
  // The amount under the second spelling differs from the one under the first, so it would matter
  // which of the two a reader picked.
  loan["collateral_value"] = loan["collateral_amount"].get<std::uint64_t>() * 1000;
  std::string text = with_literal(loan, "timestamp", "1893456000.0");
  // The second change is made in the text, since `with_literal` takes a document and would undo
  // the first one. The search relies on the file's layout with a space after the colon and on a
  // collateral amount of exactly 1; otherwise nothing is found and `replace` throws.
  text.replace(text.find("\"collateral_amount\": 1,"), 23, "\"collateral_amount\": 1000000000.0,");
  write(name, text);
  const auto review = load_unbroadcast_transaction(counterparty_state, name).value();
  EXPECT_EQ(review.status, "invalid");
  // Both pairs clash in this file; the collateral pair is the one reported.
  EXPECT_EQ(review.status_message, "collateral_amount and collateral_value cannot both be present.");
  EXPECT_EQ(cosign(name, *review.txid).error(), review.status_message);
  EXPECT_EQ(send(name, *review.txid).error(), review.status_message);
  EXPECT_EQ(read_file_text(file_of(name)), text);
  EXPECT_TRUE(node.requests().empty());
}

// A file that uses only the second spellings, as other writers may: the same record and
// hash, reviewed, co-signed and sent with its values.
TEST_F(OneReader, AFileWithOnlyTheSecondSpellingsIsReadReviewedSignedAndSent) {
  Json loan = half_signed(vd::valid_loan());
  const std::string hash = loan["hash"];
  Json second = Json::object();
  // Copies the members in their order and renames just two keys, leaving the values, the hash and
  // the first signature alone.
  for (auto member = loan.begin(); member != loan.end(); ++member) {
    const std::string key = member.key() == "timestamp"           ? "time"
                            : member.key() == "collateral_amount" ? "collateral_value"
                                                                  : member.key();
    second[key] = *member;
  }
  write(hash + ".json", unbroadcast_file_text(second).value());
  const auto review = load_unbroadcast_transaction(counterparty_state, hash + ".json").value();
  ASSERT_EQ(review.status, "needs_active_signature") << review.status_message;
  EXPECT_EQ(review.txid, hash);
  // The record uses the first spellings whatever the file used, and holds amounts as decimal text,
  // hence the comparison with `dump()`.
  EXPECT_EQ(review.record["collateral_amount"], loan["collateral_amount"].dump());
  EXPECT_EQ(review.record["timestamp"], loan["timestamp"].dump());
  ASSERT_TRUE(cosign(hash + ".json", hash)) << "co-sign";
  ASSERT_TRUE(send(hash + ".json", hash));
  // The broadcast is the last request; co-signing may have sent others before it.
  const testing::RecordedRequest sent = node.requests().back();
  ASSERT_EQ(sent.code, 8);
  ASSERT_TRUE(sent.broadcast->decoded()) << sent.broadcast->decode_error;
  // The node works out this hash from the bytes it received, so a match shows that the renamed
  // fields reached it with the signed values.
  EXPECT_EQ(sent.broadcast->recomputed_hash, hash);
  EXPECT_TRUE(sent.broadcast->signature_valid);
  EXPECT_TRUE(sent.broadcast->second_signature_valid);
  EXPECT_EQ(sent.broadcast->unsigned_record["collateral_amount"], loan["collateral_amount"]);
}

// Amounts beyond 2^53 are reviewed with every digit and reach the node as reviewed.
TEST_F(OneReader, LargeAmountsAreReviewedAndSentExactly) {
  // 9007199254740993 is 2^53 + 1, which a double would round to 9007199254740992. The tip is odd
  // and larger still, so it can't pass through a double unchanged either.
  Json swap = vd::valid_swap();
  swap["value2"] = 9007199254740993u;
  swap["tip2"] = 184467440737095517u;
  // The terms are changed before `with_hash` and the signing, so the offer is consistent with its
  // new amounts.
  swap = half_signed(vd::with_hash(swap));
  const std::string name = saved_name(swap);
  const auto review = load_unbroadcast_transaction(counterparty_state, name).value();
  ASSERT_EQ(review.status, "needs_active_signature") << review.status_message;
  // Compared as text, because the review carries the digits as a string.
  EXPECT_EQ(review.record["value2"], "9007199254740993");
  EXPECT_EQ(review.record["tip2"], "184467440737095517");
  const auto signed_review = cosign(name, *review.txid);
  ASSERT_TRUE(signed_review) << signed_review.error();
  // Sends with the txid of the review that co-signing returned, as the file was rewritten since
  // the first one.
  ASSERT_TRUE(send(name, *signed_review->txid));
  const testing::RecordedRequest sent = node.requests().back();
  ASSERT_TRUE(sent.broadcast->decoded()) << sent.broadcast->decode_error;
  // Here the values are the integers decoded from the broadcast's bytes, which closes the path
  // from file to review to node.
  EXPECT_EQ(sent.broadcast->unsigned_record["value2"], 9007199254740993u);
  EXPECT_EQ(sent.broadcast->unsigned_record["tip2"], 184467440737095517u);
  EXPECT_TRUE(sent.broadcast->second_signature_valid);
}

// A fully signed swap whose kind is 6.0: reviewed invalid, never sent without its checks.
TEST_F(OneReader, AFullySignedSwapOfKind6Point0IsNotSent) {
  // Both signatures are present, so the spelling of the kind is all that keeps this file from
  // being sent.
  const Json swap = signed_document(vd::valid_swap(), wallet, counterparty);
  const std::string name = swap["hash"].get<std::string>() + ".json";
  write(name, with_literal(swap, "txtype", "6.0"));
  const auto review = load_unbroadcast_transaction(state, name).value();
  EXPECT_EQ(review.status, "invalid");
  // The kind isn't rounded to a swap for display either.
  EXPECT_EQ(review.type_name, "Unknown");
  // Called directly and not through `send`, because this broadcast runs with the first wallet's
  // state.
  EXPECT_EQ(wait_for_task(broadcast_unbroadcast_transaction(state, node.address(), name, *review.txid)).error(),
            "Missing or invalid txtype.");
  EXPECT_TRUE(node.requests().empty());
}

// Offer X is reviewed; the file is then replaced by offer Y of the same counterparty under
// the same name: nothing of Y is signed or sent until Y itself is reviewed.
TEST_F(OneReader, AFileReplacedAfterItsReviewIsNeitherSignedNorSent) {
  const Json x = half_signed(vd::valid_swap());
  const std::string name = saved_name(x);
  const auto review_x = load_unbroadcast_transaction(counterparty_state, name).value();
  ASSERT_EQ(review_x.status, "needs_active_signature");

  // Y has other amounts and is properly hashed and signed, so no check of its content alone would
  // refuse it.
  Json terms_y = vd::valid_swap();
  terms_y["value1"] = 1;
  terms_y["value2"] = 900000000000;
  terms_y["tip2"] = 9000000000;
  const Json y = half_signed(vd::with_hash(terms_y));
  const std::string text_y = unbroadcast_file_text(y).value();
  // X's name stays while the content becomes Y, so the file name gives no sign of the change.
  write(name, text_y);
  // The second round shows that a refused attempt doesn't make Y count as reviewed: X's txid is
  // turned down again.
  for (int round = 0; round < 2; ++round) {
    // Y also has the wrong hash for its file name, but the change since the review is reported
    // ahead of that.
    EXPECT_EQ(cosign(name, *review_x.txid).error(), kSavedTransactionChangedText);
    EXPECT_EQ(send(name, *review_x.txid).error(), kSavedTransactionChangedText);
  }
  EXPECT_EQ(read_file_text(file_of(name)), text_y);
  EXPECT_TRUE(node.requests().empty());
  // A file that no longer reads at all is no longer the reviewed one either.
  write(name, "{\"txtype\":6}");
  // This text has a kind but no hash or terms. The answer is still that the file changed, not
  // which field is missing.
  EXPECT_EQ(cosign(name, *review_x.txid).error(), kSavedTransactionChangedText);
  EXPECT_EQ(send(name, *review_x.txid).error(), kSavedTransactionChangedText);

  // Y reviewed under X's name shows Y's terms, and is refused for its name.
  write(name, text_y);
  const auto review_y = load_unbroadcast_transaction(counterparty_state, name).value();
  // The review gives the hash of the content, not the one in the file name.
  EXPECT_EQ(review_y.txid, y["hash"]);
  EXPECT_EQ(review_y.record["value2"], "900000000000");
  EXPECT_EQ(review_y.status, "invalid");
  EXPECT_EQ(review_y.status_message, kFileNameHashMismatchText);
  // Y's own txid now gets past the check for a changed file, and the name mismatch is what stops
  // it.
  EXPECT_EQ(cosign(name, *review_y.txid).error(), kFileNameHashMismatchText);
  EXPECT_EQ(send(name, *review_y.txid).error(), kFileNameHashMismatchText);
  EXPECT_EQ(read_file_text(file_of(name)), text_y);
  EXPECT_TRUE(node.requests().empty());
}

// Co-signing writes the folder's own file, never through a link to a file elsewhere.
TEST_F(OneReader, ALinkInTheFolderIsNotCoSignedThrough) {
  // The offer itself is valid, so that only the link can be the cause of the refusal.
  const Json offer = half_signed(vd::valid_swap());
  const std::string name = offer["hash"].get<std::string>() + ".json";
  const std::string text = unbroadcast_file_text(offer).value();
  const fs::path elsewhere = folder.write("elsewhere/offer.json", text);
  fs::create_directories(unbroadcast_folder());
  // The link has the hash as its name, which keeps the name check out of the way.
  fs::create_symlink(elsewhere, file_of(name));
  const auto review = load_unbroadcast_transaction(counterparty_state, name).value();
  // Reviewing does read through the link and finds the offer signable; the refusal comes at the
  // co-signature, where a write would follow.
  ASSERT_EQ(review.status, "needs_active_signature");
  EXPECT_EQ(cosign(name, *review.txid).error(), kCosignLinkText);
  EXPECT_EQ(read_file_text(elsewhere), text);
  // The link must also not be replaced by a regular file, which a rename over it would do.
  EXPECT_TRUE(fs::is_symlink(file_of(name)));
  EXPECT_TRUE(node.requests().empty());
}

// Files as this wallet's own save and offer commands write them: the record read has the
// file's hash, and the request writer makes the same bytes of the record's signed JSON as of
// the file, so the node receives what it received before.
TEST_F(OneReader, FilesTheSaveCommandsWriteSendTheSameBytesFromTheirRecord) {
  // The commands run through the dispatcher's table, as a request from the page would, with JSON
  // in and JSON out.
  ShellServices shell;
  CommandContext context{state, shell};
  // Members shared by the storage saves, ending in a comma so that each can go on with its own.
  const std::string storage = R"("storageKey":")" + std::string(64, 'e') + R"(","fieldKey":"colour",)";
  const std::string other = counterparty.wallet.short_address;
  const std::pair<const char*, std::string> saves[] = {
      {"save_transfer_transaction", R"({"receiver":")" + other +
                                        R"(","coin":"gold","nftSeries":3,"value":"250","txfee":"100000000"})"},
      {"save_burn_transaction", R"({"coin":"gold","nftSeries":0,"value":"7","txfee":"10000"})"},
      {"save_create_token_transaction",
       R"({"ticker":"MyToken1","number":"2100000000000000","allowMore":true,"txfee":"50000000000"})"},
      {"save_create_nft_transaction",
       R"({"series":1,"ownershipType":0,"nftName":"My Art","itemIpfs":"QmRN6wdp1S2A5EtjW9A3M1vKSBuQQGcgvuhoMUoEz4iiT5",)"
       R"("count":300,"description":"twelve pictures","txfee":"50000000"})"},
      {"save_marketing_transaction",
       R"({"campaign":"42","adType":"banner","keyword":"shoes","displayed":"front page","impression":255,"click":0,)"
       R"("impressionValue":65535,"clickValue":300,"txfee":"100000000"})"},
      {"save_vanity_address_transaction", R"({"vanityName":"alice","txfee":"500000000"})"},
      {"save_data_storage_transaction",
       R"({"mode":"create_key","valueType":"",)" + storage + R"("value":"","previousHash":"0","txfee":"50000000000"})"},
      {"save_data_storage_transaction",
       R"({"mode":"write_value","valueType":"u16",)" + storage + R"("value":"65535","previousHash":"0","txfee":"100000000"})"},
      {"save_data_storage_transaction", R"({"mode":"write_value","valueType":"u128",)" + storage +
                                            R"("value":"340282366920938463463374607431768211455","previousHash":"0","txfee":"100000000"})"},
      {"save_data_storage_transaction",
       R"({"mode":"write_value","valueType":"i8",)" + storage + R"("value":"-128","previousHash":"0","txfee":"100000000"})"},
      {"save_data_storage_transaction", R"({"mode":"write_value","valueType":"i128",)" + storage +
                                            R"("value":"-170141183460469231731687303715884105728","previousHash":"0","txfee":"100000000"})"},
      {"save_data_storage_transaction",
       R"({"mode":"write_value","valueType":"bool",)" + storage + R"("value":"true","previousHash":"0","txfee":"100000000"})"},
      {"save_data_storage_transaction",
       R"({"mode":"write_value","valueType":"string",)" + storage + R"("value":"blue","previousHash":"0","txfee":"100000000"})"},
      {"save_swap_offer", R"({"ticker1":"vqzt","nftSeries1":0,"value1":"500","ticker2":"art","nftSeries2":3,)"
                          R"("value2":"9007199254740993","tip1":"5","tip2":"0","expirationHours":720,"sender2":")" +
                              other + R"("})"},
      {"save_loan_offer", R"({"loanCoin":"VQZT","loanAmount":"1000","collateral":"art_12","collateralAmount":"5",)"
                          R"("paymentPeriod":"w","paymentNumber":255,"paymentAmount":"400","gracePeriod":200,)"
                          R"("maxLateValue":"1000","startTimestamp":4000000000,"borrower":")" +
                              other + R"("})"},
  };
  // The node's answers to the lookups of the three kinds that ask it first: the token's
  // details (this wallet created it) and the loan contract (this wallet borrows under it).
  const std::string me = wallet.wallet.short_address;
  const std::string contract(64, 'c');
  // The layout of the token reply: 47 filler bytes, the creator's address bytes, filler up to 81,
  // and a final zero, 82 bytes in all. Only the creator has to be real, as the issuing wallet must
  // match it.
  testing::Bytes details(47, 0x55);
  const auto creator = Wallet::short_address_to_bytes(me).value();
  details.insert(details.end(), creator.begin(), creator.end());
  details.resize(81, 0x55);
  details.push_back(0);
  // Builds the contract reply as lines of "key = value". Both balances are set to the same amount,
  // so the pending payments make no difference to the outcome.
  const auto contract_reply = [&](const std::string& remaining) {
    auto fields = testing::loan_contract_fields(contract, std::string(40, 'd') + ".vqzt", me);
    fields["remaining_balance_atomic"] = remaining;
    fields["remaining_after_pending_atomic"] = remaining;
    std::string reply;
    for (const auto& [key, value] : fields) reply += key + " = " + value + "\n";
    return testing::Bytes(reply.begin(), reply.end());
  };
  const std::pair<const char*, std::string> asking[] = {
      {"save_issue_token_transaction", R"({"ticker":"gold","number":"123000000","txfee":"10000000000"})"},
      {"save_loan_payment_transaction", R"({"contractHash":")" + contract + R"(","paybackAmount":"300"})"},
      {"save_collateral_claim_transaction", R"({"contractHash":")" + contract + R"("})"},
  };
  // 15 saves and 3 that look something up make 18 commands, run by the same loop.
  std::vector<std::pair<const char*, std::string>> every(std::begin(saves), std::end(saves));
  every.insert(every.end(), std::begin(asking), std::end(asking));

  std::set<int> kinds;
  for (const auto& [command, text] : every) {
    node.set_reply(35, details);
    // A payment needs a balance to pay from, 300 out of 1000 here, while the claim is made on a
    // contract with nothing remaining. The other commands get the zero reply too.
    node.set_reply(33, contract_reply(std::string_view(command) == "save_loan_payment_transaction" ? "1000" : "0"));
    SCOPED_TRACE(std::string(command) + " " + text);
    Json payload = Json::parse(text);
    payload["walletKey"] = nullptr;
    payload["broadcastNode"] = node.address();
    const CommandEntry* entry = find_command(command);
    ASSERT_NE(entry, nullptr);
    // Holds the command's name, not a flag. The six commands compared here keep the node's
    // address; for the others it is taken out, so they run without one.
    const std::string_view asks_node = command;
    if (asks_node != "save_transfer_transaction" && asks_node != "save_swap_offer" && asks_node != "save_loan_offer" &&
        asks_node != "save_issue_token_transaction" && asks_node != "save_loan_payment_transaction" &&
        asks_node != "save_collateral_claim_transaction") {
      payload.erase("broadcastNode");
    }
    const auto answer = run_command(*entry, context, payload);
    ASSERT_TRUE(answer) << answer.error();
    Json review = Json::parse(answer->view());
    // Some commands wrap the review in a "review" member and others answer with the review itself;
    // both shapes end up the same here.
    if (review.contains("review")) review = review["review"];
    const std::string name = review["file_name"];
    Json file = Json::parse(read_file_text(file_of(name)));
    const auto record = read_saved_record(file);
    ASSERT_TRUE(record) << record.error();
    // Collected for the count at the end.
    kinds.insert(record->txtype());
    // Ties the record read back, the stored hash and the txid shown to the user to one another.
    EXPECT_EQ(record->hash(), file["hash"]);
    EXPECT_EQ(review["txid"], file["hash"]);
    // Only "invalid" is ruled out, because the valid statuses differ: an offer still lacks its
    // second signature.
    EXPECT_NE(review["status"], "invalid") << review["status_message"];
    EXPECT_EQ(review["record"], saved_record_review_json(*record));
    // Saved offers have a blank second signature. It is filled in before the signatures are read,
    // so that the file and the record carry the same two into the byte writer.
    if (record->two_party()) file["signature2"] = fx::kOtherSignature;  // as the counterparty would
    const auto signatures = read_saved_signatures(file, *record);
    ASSERT_TRUE(signatures);
    const Json laid_out = fx::parsed(saved_record_signed_json(*record, *signatures));
    // The same writer is run on the file as stored and on the JSON rebuilt from the record, so a
    // field lost or altered by the reader shows up as different bytes.
    const auto from_file = create_transaction_bytes(file);
    const auto from_record = create_transaction_bytes(laid_out);
    ASSERT_TRUE(from_file) << from_file.error();
    ASSERT_TRUE(from_record) << from_record.error();
    EXPECT_EQ(*from_record, *from_file);
    fs::remove(file_of(name));
  }
  // One distinct kind for each of the 18 commands; two commands that saved the same kind would
  // make the set smaller.
  EXPECT_EQ(kinds.size(), 18u);
}

}  // namespace
}  // namespace qv
