/*
 * Pins the exact JSON text of the transaction records, since their hashes are digests of that text
 * and a moved member or changed blank gives another hash. Unsigned records are built with create
 * or as aggregates, then go through three outputs: the compact text, the hash and a JSON document,
 * which are compared with handwritten strings. Signed records come from load, which joins an
 * unsigned record with its signatures, and are checked through their document form. The constants
 * and the padding helper at the top are shared by the tests and hold values at their full field
 * width.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "blocks/burn.hpp"
#include "blocks/collateral_claim.hpp"
#include "blocks/contract_payment.hpp"
#include "blocks/create_nft.hpp"
#include "blocks/create_token.hpp"
#include "blocks/delete_key.hpp"
#include "blocks/genesis.hpp"
#include "blocks/issue_token.hpp"
#include "blocks/loan_contract.hpp"
#include "blocks/marketing.hpp"
#include "blocks/rewards.hpp"
#include "blocks/storage_key.hpp"
#include "blocks/storage_values.hpp"
#include "blocks/swap.hpp"
#include "blocks/transfer.hpp"
#include "blocks/vanity_address.hpp"
#include "common/skein.hpp"

namespace qv {
namespace {

const std::string kSender = "0123456789abcdef0123456789abcdef01234567.vqzt";
const std::string kReceiver = "89abcdef0123456789abcdef0123456789abcdef.vqzt";
// The trailing blanks are part of the value and reach the hashed text; a later test shows that
// dropping them changes the digest.
const std::string kBaseCoin = "VQZT           ";
const std::string kStorageHash = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
// Needs parentheses: with braces the compiler would pick the character-list constructor and build
// the two characters "@0" instead of 64 zeros.
const std::string kPrevious(64, '0');

// Fills with trailing blanks up to the width in bytes. Because it uses resize, a longer text would
// be cut without warning, so callers pass texts that fit.
std::string padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

const std::string kKey = padded("colour", 50);
const std::string kText = padded("blue", 180);

// Holds the finished outputs as plain strings, which lets records of unrelated types sit in one
// vector and go through one loop.
struct RecordCase {
  std::string name;
  std::string compact;
  std::string hash;
  std::string document;  // the document form written compactly by the JSON library
  // Written by hand and used three ways: compared with the compact text, compared with the
  // document, and hashed to get the expected digest.
  std::string expected;
};

// Works for any record type that has compact_json, transaction_hash and to_document, with
// to_document giving a JSON value directly. The 128-bit storage kinds return an optional there, so
// they cannot use this helper.
template <class R>
RecordCase record_case(std::string name, const R& record, std::string expected) {
  // The order must follow the members of RecordCase. They are all strings, so two swapped entries
  // would still compile and only fail later as confusing mismatches.
  return {std::move(name), compact_json(record), transaction_hash(record), to_document(record).dump(),
          std::move(expected)};
}

// Every kind with a compact text: the text is written member by member in field order, the
// hash is the digest of exactly that text, and the document form has the same members, order
// and values.
TEST(TransactionRecords, CompactTextHashAndDocumentOfEveryKind) {
  // In the raw strings, a quote just before the closing )" belongs to the JSON text, so
  // R"("sender":")" ends with the quote that opens the value. Kinds differ in their time key,
  // "time" or "timestamp", and the strings must keep that difference. Integer limits are included
  // because a detour through a double would lose digits, as with 18446744073709551615. The lowest
  // 64-bit value is spelled -9223372036854775807 - 1 because 9223372036854775808 does not fit a
  // signed 64-bit literal before the minus is applied.
  const std::vector<RecordCase> cases = {
      record_case("transfer",
                  UnsignedTransferTransaction::create(2, 1700000000, 150000000, kBaseCoin, 0, kSender, kReceiver, 1000),
                  R"({"txtype":2,"time":1700000000,"value":150000000,"coin":"VQZT           ","nft_series":0,)"
                  R"("sender":")" + kSender + R"(","receiver":")" + kReceiver + R"(","txfee":1000})"),
      record_case("create token",
                  UnsignedCreateTokenTransaction::create(3, 1700000001, kSender, "TOKEN          ", 500000000000, 1,
                                                         100000000),
                  R"({"txtype":3,"time":1700000001,"creator":")" + kSender +
                      R"(","ticker":"TOKEN          ","number":500000000000,"hard_limit":1,"txfee":100000000})"),
      record_case("create NFT",
                  UnsignedCreateNftTransaction::create(4, 1700000002, kSender, 1, 0, "ART            ",
                                                       padded("bafyitem", 100), 10, std::string(100, ' '), 5000),
                  R"({"txtype":4,"time":1700000002,"creator":")" + kSender +
                      R"(","series":1,"ownership_type":0,"nft_name":"ART            ","item_ipfs":")" +
                      padded("bafyitem", 100) + R"(","count":10,"desc":")" + std::string(100, ' ') +
                      R"(","txfee":5000})"),
      record_case("marketing",
                  UnsignedMarketingTransaction::create(5, 1700000003, 42, "text  ", padded("wallet", 40),
                                                       padded("front page", 100), 200, 7, 65535, 1234, kSender, 10),
                  R"({"txtype":5,"time":1700000003,"campaign":42,"ad_type":"text  ","keyword":")" +
                      padded("wallet", 40) + R"(","displayed":")" + padded("front page", 100) +
                      R"(","impression":200,"click":7,"impression_value":65535,"click_value":1234,"advertiser":")" +
                      kSender + R"(","txfee":10})"),
      record_case("swap",
                  UnsignedSwapTransaction::create(6, 1700000004, 1700003604, kBaseCoin, 0, 100, "ART            ", 3,
                                                  1, kSender, kReceiver, 1, 0, 2000, 3000),
                  R"({"txtype":6,"timestamp":1700000004,"offer_expiration":1700003604,"ticker1":"VQZT           ",)"
                  R"("nft_series1":0,"value1":100,"ticker2":"ART            ","nft_series2":3,"value2":1,)"
                  R"("sender1":")" + kSender + R"(","sender2":")" + kReceiver +
                      R"(","tip1":1,"tip2":0,"txfee1":2000,"txfee2":3000})"),
      record_case("loan contract",
                  UnsignedLoanContractTransaction::create(7, 1700000005, kBaseCoin, 1000000, kSender,
                                                          "ART_12               ", 1, kReceiver, "m", 12, 90000, 2,
                                                          50000, 7000),
                  R"({"txtype":7,"timestamp":1700000005,"loan_coin":"VQZT           ","loan_amount":1000000,)"
                  R"("lender":")" + kSender + R"(","collateral":"ART_12               ","collateral_amount":1,)"
                  R"("borrower":")" + kReceiver +
                      R"(","payment_period":"m","payment_number":12,"payment_amount":90000,"grace_period":2,)"
                      R"("max_late_value":50000,"txfee":7000})"),
      record_case("loan payment",
                  UnsignedContractPaymentTransaction::create(8, 1700000006, 90000, kStorageHash, kReceiver, 900, 100),
                  R"({"txtype":8,"timestamp":1700000006,"payback_amount":90000,"contract_hash":")" + kStorageHash +
                      R"(","address":")" + kReceiver + R"(","tip":900,"txfee":100})"),
      record_case("collateral claim",
                  UnsignedCollateralClaimTransaction::create(9, 1700000007, kStorageHash, kSender, 100),
                  R"({"txtype":9,"time":1700000007,"contract_hash":")" + kStorageHash + R"(","address":")" + kSender +
                      R"(","txfee":100})"),
      record_case("burn", UnsignedBurnTransaction::create(10, 1700000008, kSender, "TOKEN          ", 0, 25, 400),
                  R"({"txtype":10,"time":1700000008,"address":")" + kSender +
                      R"(","coin":"TOKEN          ","nft_series":0,"value":25,"txfee":400})"),
      record_case("issue token",
                  UnsignedIssueTokenTransaction::create(11, 1700000009, kSender, "TOKEN          ", 18446744073709551615u,
                                                        0),
                  R"({"txtype":11,"time":1700000009,"creator":")" + kSender +
                      R"(","ticker":"TOKEN          ","number":18446744073709551615,"txfee":0})"),
      record_case("vanity address",
                  UnsignedVanityAddressTransaction::create(12, 1700000010, kSender, "               alice.vqzt", 99),
                  R"({"txtype":12,"timestamp":1700000010,"address":")" + kSender +
                      R"(","vanity_address":"               alice.vqzt","txfee":99})"),
      record_case("storage key", UnsignedStorageKey::create(100, 1700000011, kSender, 500),
                  R"({"txtype":100,"time":1700000011,"address":")" + kSender + R"(","txfee":500})"),
      record_case("storage bool true", UnsignedStorageBool{101, 1700000012, kStorageHash, kKey, true, kSender, 1},
                  R"({"txtype":101,"time":1700000012,"storagekey":")" + kStorageHash + R"(","key":")" + kKey +
                      R"(","value":true,"address":")" + kSender + R"(","txfee":1})"),
      record_case("storage bool false", UnsignedStorageBool{101, 1700000012, kStorageHash, kKey, false, kSender, 1},
                  R"({"txtype":101,"time":1700000012,"storagekey":")" + kStorageHash + R"(","key":")" + kKey +
                      R"(","value":false,"address":")" + kSender + R"(","txfee":1})"),
      record_case("storage u8", UnsignedStorageU8{102, 5, kStorageHash, kKey, 255, kSender, 1},
                  R"({"txtype":102,"time":5,"storagekey":")" + kStorageHash + R"(","key":")" + kKey +
                      R"(","value":255,"address":")" + kSender + R"(","txfee":1})"),
      record_case("storage u16", UnsignedStorageU16{103, 5, kStorageHash, kKey, 65535, kSender, 1},
                  R"({"txtype":103,"time":5,"storagekey":")" + kStorageHash + R"(","key":")" + kKey +
                      R"(","value":65535,"address":")" + kSender + R"(","txfee":1})"),
      record_case("storage u32", UnsignedStorageU32{104, 5, kStorageHash, kKey, 0, kSender, 1},
                  R"({"txtype":104,"time":5,"storagekey":")" + kStorageHash + R"(","key":")" + kKey +
                      R"(","value":0,"address":")" + kSender + R"(","txfee":1})"),
      record_case("storage u64",
                  UnsignedStorageU64{105, 5, kStorageHash, kKey, 18446744073709551615u, kSender, 1},
                  R"({"txtype":105,"time":5,"storagekey":")" + kStorageHash + R"(","key":")" + kKey +
                      R"(","value":18446744073709551615,"address":")" + kSender + R"(","txfee":1})"),
      record_case("storage string",
                  UnsignedStorageString{107, 5, kStorageHash, kKey, kText, kSender, kPrevious, 1},
                  R"({"txtype":107,"time":5,"storagekey":")" + kStorageHash + R"(","key":")" + kKey +
                      R"(","value":")" + kText + R"(","address":")" + kSender + R"(","previous":")" + kPrevious +
                      R"(","txfee":1})"),
      record_case("storage i8 min", UnsignedStorageI8{108, 5, kStorageHash, kKey, -128, kSender, 1},
                  R"({"txtype":108,"time":5,"storagekey":")" + kStorageHash + R"(","key":")" + kKey +
                      R"(","value":-128,"address":")" + kSender + R"(","txfee":1})"),
      record_case("storage i8 max", UnsignedStorageI8{108, 5, kStorageHash, kKey, 127, kSender, 1},
                  R"({"txtype":108,"time":5,"storagekey":")" + kStorageHash + R"(","key":")" + kKey +
                      R"(","value":127,"address":")" + kSender + R"(","txfee":1})"),
      record_case("storage i16", UnsignedStorageI16{109, 5, kStorageHash, kKey, -32768, kSender, 1},
                  R"({"txtype":109,"time":5,"storagekey":")" + kStorageHash + R"(","key":")" + kKey +
                      R"(","value":-32768,"address":")" + kSender + R"(","txfee":1})"),
      record_case("storage i32", UnsignedStorageI32{110, 5, kStorageHash, kKey, 0, kSender, 1},
                  R"({"txtype":110,"time":5,"storagekey":")" + kStorageHash + R"(","key":")" + kKey +
                      R"(","value":0,"address":")" + kSender + R"(","txfee":1})"),
      record_case("storage i64",
                  UnsignedStorageI64{111, 5, kStorageHash, kKey, -9223372036854775807 - 1, kSender, 1},
                  R"({"txtype":111,"time":5,"storagekey":")" + kStorageHash + R"(","key":")" + kKey +
                      R"(","value":-9223372036854775808,"address":")" + kSender + R"(","txfee":1})"),
      record_case("delete key", UnsignedDeleteKey{113, 5, kStorageHash, kKey, kSender, 1},
                  R"({"txtype":113,"time":5,"storagekey":")" + kStorageHash + R"(","key":")" + kKey +
                      R"(","address":")" + kSender + R"(","txfee":1})"),
  };
  for (const auto& c : cases) {
    // Adds the row's name to failure messages, since the checks below run on the same source lines
    // for every row.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.compact, c.expected);
    // Hashes the handwritten text, not c.compact, so this check does not depend on the record's
    // own writer being right.
    EXPECT_EQ(c.hash, skein_256_hash_data(std::string_view(c.expected)));
    // A 256-bit digest in hexadecimal takes 64 characters, four bits each.
    EXPECT_EQ(c.hash.size(), 64u);
    // Also fixes the member order: a JSON object that sorted its keys would put "time" ahead of
    // "txtype" and fail here.
    EXPECT_EQ(c.document, c.expected);
  }
}

// The 128-bit kinds have no document form of their own, so their texts are checked apart.
TEST(TransactionRecords, WideStorageValuesAreWrittenWithAllTheirDigits) {
  // The largest value is 2^128 - 1, which has 39 digits and is far beyond what a 64-bit JSON
  // number can hold.
  const auto largest = UnsignedStorageU128{106, 5, kStorageHash, kKey, kUInt128Max, kSender, 1};
  const std::string largest_text = R"({"txtype":106,"time":5,"storagekey":")" + kStorageHash + R"(","key":")" + kKey +
                                   R"(","value":340282366920938463463374607431768211455,"address":")" + kSender +
                                   R"(","txfee":1})";
  EXPECT_EQ(compact_json(largest), largest_text);
  EXPECT_EQ(hash_unsigned(largest), skein_256_hash_data(std::string_view(largest_text)));
  // The compact text and hash exist for this value, but the document does not: to_document returns
  // an empty optional instead of a rounded or shortened number. Callers must test the result
  // before using it.
  EXPECT_FALSE(to_document(largest).has_value());

  auto fits = largest;
  // 2^64 - 1 is the largest value an unsigned 64-bit JSON number can hold, so this probes the
  // upper edge at which a document is still produced.
  fits.value = 18446744073709551615u;
  const auto document = to_document(fits);
  // Stops the test here on an empty optional, because the lines below dereference it.
  ASSERT_TRUE(document.has_value());
  // Checks the stored type before the value, since get would also convert a floating-point number
  // and could hide a loss of precision.
  EXPECT_TRUE((*document)["value"].is_number_unsigned());
  EXPECT_EQ((*document)["value"].get<std::uint64_t>(), 18446744073709551615u);
  EXPECT_EQ(document->dump(), compact_json(fits));

  // The smallest value is -2^127, whose magnitude is one more than the largest positive value. A
  // writer that simply negated it in the signed type would overflow, so the full digits are
  // compared.
  const auto smallest = UnsignedStorageI128{112, 5, kStorageHash, kKey, kInt128Min, kSender, 1};
  EXPECT_EQ(compact_json(smallest), R"({"txtype":112,"time":5,"storagekey":")" + kStorageHash + R"(","key":")" + kKey +
                                        R"(","value":-170141183460469231731687303715884105728,"address":")" + kSender +
                                        R"(","txfee":1})");
}

TEST(TransactionRecords, EveryFieldIsPartOfTheHash) {
  const auto transfer = UnsignedTransferTransaction::create(2, 1700000000, 1, kBaseCoin, 0, kSender, kReceiver, 1);
  // Hashing the same record twice must agree; otherwise the inequalities below would prove
  // nothing.
  EXPECT_EQ(transfer.hash(), transfer.hash());

  // Each variant starts as a copy and has one member changed, so a different digest can only come
  // from that member.
  auto other_type = transfer;
  other_type.txtype = 3;  // records accept the code of another kind
  auto trimmed = transfer;
  // Assigning the member directly leaves the coin without its padding, and the hash takes it as it
  // stands.
  trimmed.coin = "VQZT";
  auto other_fee = transfer;
  other_fee.txfee = 2;
  EXPECT_NE(other_type.hash(), transfer.hash());
  EXPECT_NE(trimmed.hash(), transfer.hash());
  EXPECT_NE(other_fee.hash(), transfer.hash());

  // The same values under the time key of another kind give another digest.
  const std::string with_timestamp = R"({"txtype":2,"timestamp":1700000000,"value":1,"coin":"VQZT           ",)"
                                     R"("nft_series":0,"sender":")" + kSender + R"(","receiver":")" + kReceiver +
                                     R"(","txfee":1})";
  // Only the key differs from the transfer's own text, "timestamp" in place of "time", which shows
  // that key names are hashed along with the values.
  EXPECT_NE(skein_256_hash_data(std::string_view(with_timestamp)), transfer.hash());

  const auto yes = UnsignedStorageBool{101, 5, kStorageHash, kKey, true, kSender, 1};
  auto no = yes;
  // The flag enters the text as the word true or false, so flipping it changes the hashed bytes.
  no.value = false;
  EXPECT_NE(hash_unsigned(yes), hash_unsigned(no));
}

TEST(TransactionRecords, TextsAreEscapedByteByByte) {
  // The blank after each control-character escape is needed: a C++ \x escape takes in as many
  // hexadecimal digits as follow it. The last five bytes are two UTF-8 characters, one of two
  // bytes and one of three.
  const std::string message = "q\" b\\ n\n t\t c\x01 u\x1f s/ d\x7f r\r f\f b\b \xc3\xa9\xe2\x82\xac";
  // The genesis message is free text of any length, which makes it a handy carrier for awkward
  // characters.
  const auto genesis = UnsignedGenesisTransaction::create(0, message);
  std::string text;
  // Appends to the given string and returns its result there, so the test starts from an empty
  // one.
  append_compact_json(text, genesis);
  EXPECT_EQ(text, "{\"txtype\":0,\"message\":\"q\\\" b\\\\ n\\n t\\t c\\u0001 u\\u001f s/ d\x7f r\\r f\\f b\\b "
                  "\xc3\xa9\xe2\x82\xac\"}");
  std::string zero;
  // The explicit length of 1 matters: a view made from the bare literal would stop at the zero
  // byte and be empty.
  append_json_string(zero, std::string_view("\0", 1));
  // The surrounding quotes come from append_json_string itself, so callers must not add their own.
  EXPECT_EQ(zero, "\"\\u0000\"");
}

TEST(TransactionRecords, SignedDocumentsNestTheUnsignedRecordUnderTheWrapperKey) {
  const auto transfer = UnsignedTransferTransaction::create(2, 7, 1, kBaseCoin, 0, kSender, kReceiver, 1);
  // The signature is carried into the document as given; the short text "ab01" is enough to test
  // the layout.
  const Json signed_transfer = to_document(TransferTransaction::load(transfer, "ab01"));
  EXPECT_EQ(signed_transfer.dump(), R"({"unsigned_transfer":)" + compact_json(transfer) + R"(,"signature":"ab01"})");
  // An empty signature is still written as a member with an empty string. Leaving it out would
  // change the shape that readers of the document see.
  EXPECT_EQ(to_document(TransferTransaction::load(transfer, "")).dump(),
            R"({"unsigned_transfer":)" + compact_json(transfer) + R"(,"signature":""})");

  const auto swap = UnsignedSwapTransaction::create(6, 1, 2, kBaseCoin, 0, 1, kBaseCoin, 0, 1, kSender, kReceiver, 0,
                                                    0, 0, 0);
  // A swap has two parties, so it carries signature1 and signature2 in the order they are passed
  // to load; different texts would reveal an exchange.
  EXPECT_EQ(to_document(SwapTransaction::load(swap, "aa", "bb")).dump(),
            R"({"unsigned_swap":)" + compact_json(swap) + R"(,"signature1":"aa","signature2":"bb"})");

  // The collateral field is wider than the loan coin field, so the coin name is padded again, to
  // 21 characters.
  const auto loan = UnsignedLoanContractTransaction::create(7, 1, kBaseCoin, 1, kSender, padded(kBaseCoin, 21), 1,
                                                            kReceiver, "d", 1, 1, 0, 0, 0);
  // Contracts also carry a hash between the record and the signatures. The value passed here is
  // not the digest of this loan, so the check shows that the document repeats the loaded hash and
  // does not compute a new one. The empty second signature stays in place beside the first.
  EXPECT_EQ(to_document(LoanContractTransaction::load(loan, kStorageHash, "aa", "")).dump(),
            R"({"unsigned_loan_contract":)" + compact_json(loan) + R"(,"hash":")" + kStorageHash +
                R"(","signature1":"aa","signature2":""})");

  const auto payment = UnsignedContractPaymentTransaction::create(8, 1, 1, kStorageHash, kSender, 0, 0);
  // Same layout as the loan contract but with one signer, so the last member is "signature"
  // without a number.
  EXPECT_EQ(to_document(ContractPaymentTransaction::load(payment, kStorageHash, "cc")).dump(),
            R"({"unsigned_contract_payment":)" + compact_json(payment) + R"(,"hash":")" + kStorageHash +
                R"(","signature":"cc"})");

  const auto text = UnsignedStorageString{107, 5, kStorageHash, kKey, kText, kSender, kPrevious, 1};
  // The wrapper key is the general "unsigned_storage", not one named after the string type; the
  // type is told by txtype 107 inside the record.
  EXPECT_EQ(to_document(StorageString::load(text, "dd")).dump(),
            R"({"unsigned_storage":)" + compact_json(text) + R"(,"signature":"dd"})");
  const auto deletion = UnsignedDeleteKey{113, 5, kStorageHash, kKey, kSender, 1};
  // A deletion has its own wrapper key, written "unsigned_deletekey" without a second underscore,
  // and the spelling must be kept exactly.
  EXPECT_EQ(to_document(DeleteKey::load(deletion, "ee")).dump(),
            R"({"unsigned_deletekey":)" + compact_json(deletion) + R"(,"signature":"ee"})");
}

TEST(TransactionRecords, GenesisAndRewardsDocumentsHaveOnlyTheUnsignedMember) {
  // load takes only the unsigned record here, with no signature argument, and the document
  // likewise has no signature member, not even an empty one.
  const auto genesis = GenesisTransaction::load(UnsignedGenesisTransaction::create(0, "In the beginning"));
  EXPECT_EQ(to_document(genesis).dump(), R"({"unsigned":{"txtype":0,"message":"In the beginning"}})");
  // The amount 5000000000 is above 4294967295, so a value squeezed into 32 bits on the way to the
  // document would show up here.
  const auto rewards = RewardsTransaction::load(UnsignedRewardsTransaction::create(1, 1700000000, 5000000000));
  EXPECT_EQ(to_document(rewards).dump(), R"({"unsigned":{"txtype":1,"timestamp":1700000000,"value":5000000000}})");
}

}  // namespace
}  // namespace qv
