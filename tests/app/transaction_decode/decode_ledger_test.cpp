// Ledger kinds 0 to 12: each hand-written payload decodes to the signed record's document,
// keys in order, and the text, address, vanity and hex rules hold field by field.
#include <gtest/gtest.h>

#include <string>

#include "app/transaction_decode/decode_expectations.hpp"

namespace qv::test {
namespace {

// Builds records byte by byte with PayloadBuilder, decodes them and compares the result with a
// document spelled out in the test. The tests for the single kinds first pin the payload size, so
// a slip in the builder calls stops the test before the decoder is blamed, and then go through
// expect_document, which compares text and so key order too. The two rule tests at the end call
// decode_transaction_json themselves, because they look at one field or at the error text. The
// sizes add up from 1 byte for the kind, 4 for a u32, 8 for a u64, 22 for an address, 32 for a
// hash and 666 for a signature.
const std::string kCoin = "vqzt           ";  // the base coin, padded to 15
const std::string kSender = address_text("11");
// Matches an address built with network 1, which is written with the ending "vqz"; the addresses
// built with network 2 or with the default use the other ending.
const std::string kReceiverOnNetworkOne = address_text("ab", "vqz");

// This kind has no signature, so the document holds a single key, "unsigned".
TEST(DecodeLedger, GenesisHoldsOnlyTheUnsignedMessage) {
  const auto payload = PayloadBuilder(0).text("In the beginning", 48).bytes();
  // One byte for the kind and 48 for the message. The 16 letters of the text are followed by 32
  // spaces, which the decoder must keep.
  ASSERT_EQ(payload.size(), 49u);
  expect_document(payload, Json{{"unsigned", {{"txtype", 0}, {"message", pad("In the beginning", 48)}}}});
}

// The value is 2^64 - 1, the largest a u64 can hold. It does not fit a signed 64-bit number, and a
// double could not hold it exactly.
TEST(DecodeLedger, RewardsReadsTimestampAndLargestValue) {
  // The kind, a 4-byte time and an 8-byte value make 13 bytes; like genesis, this record carries
  // no signature.
  const auto payload = PayloadBuilder(1).u32(1).u64(18446744073709551615ULL).bytes();
  ASSERT_EQ(payload.size(), 13u);
  const Json decoded = expect_document(
      payload, Json{{"unsigned", {{"txtype", 1}, {"timestamp", 1}, {"value", 18446744073709551615ULL}}}});
  // The text comparison already covers the digits; this adds that the number is stored as an
  // unsigned integer, so code that reads it back gets the full range.
  EXPECT_TRUE(decoded["unsigned"]["value"].is_number_unsigned());
}

// Sender and receiver are on different networks, so a decoder that used one ending for both
// addresses would fail here.
TEST(DecodeLedger, TransferKeepsPaddingAndBothNetworks) {
  const auto payload = PayloadBuilder(2)
                           .u32(1700000000)
                           .u64(123456789)
                           .text(kCoin, 15)
                           .u32(7)
                           .address(0x11, 2)
                           .address(0xab, 1)
                           .u64(1000)
                           .signature(0xab)
                           .bytes();
  // 1 + 4 + 8 + 15 + 4 + 22 + 22 + 8 + 666 = 750.
  ASSERT_EQ(payload.size(), 750u);
  // The coin is expected with its eleven trailing spaces, since the decoder does not trim text
  // fields. The signature becomes two hex digits per byte, 1332 in all.
  expect_document(payload, Json{{"unsigned_transfer",
                                 {{"txtype", 2},
                                  {"time", 1700000000},
                                  {"value", 123456789},
                                  {"coin", kCoin},
                                  {"nft_series", 7},
                                  {"sender", kSender},
                                  {"receiver", kReceiverOnNetworkOne},
                                  {"txfee", 1000}}},
                                {"signature", repeated("ab", 666)}});
}

// The hard limit is a single byte between two u64 fields, so reading it with another width would
// shift the fee and the signature.
TEST(DecodeLedger, CreateToken) {
  const auto payload = PayloadBuilder(3)
                           .u32(5)
                           .address(0x22)
                           .text("mytoken", 15)
                           .u64(21000000)
                           .u8(7)
                           .u64(50)
                           .signature(0x01)
                           .bytes();
  // 1 + 4 + 22 + 15 + 8 + 1 + 8 + 666 = 725.
  ASSERT_EQ(payload.size(), 725u);
  expect_document(payload, Json{{"unsigned_create_token",
                                 {{"txtype", 3},
                                  {"time", 5},
                                  {"creator", address_text("22")},
                                  {"ticker", pad("mytoken", 15)},
                                  {"number", 21000000},
                                  {"hard_limit", 7},
                                  {"txfee", 50}}},
                                {"signature", repeated("01", 666)}});
}

// Series and ownership type are neighbouring single bytes, given as 1 and 0 so that swapping them
// would show.
TEST(DecodeLedger, CreateNft) {
  const auto payload = PayloadBuilder(4)
                           .u32(6)
                           .address(0x33)
                           .u8(1)
                           .u8(0)
                           .text("art", 15)
                           .text("bafyitem", 100)
                           .u32(25)
                           .text("a collection", 100)
                           .u64(70)
                           .signature(0x02)
                           .bytes();
  // 1 + 4 + 22 + 1 + 1 + 15 + 100 + 4 + 100 + 8 + 666 = 922. The count lies between the two
  // 100-byte texts, so it cannot be read after them.
  ASSERT_EQ(payload.size(), 922u);
  expect_document(payload, Json{{"unsigned_create_nft",
                                 {{"txtype", 4},
                                  {"time", 6},
                                  {"creator", address_text("33")},
                                  {"series", 1},
                                  {"ownership_type", 0},
                                  {"nft_name", pad("art", 15)},
                                  {"item_ipfs", pad("bafyitem", 100)},
                                  {"count", 25},
                                  {"desc", pad("a collection", 100)},
                                  {"txfee", 70}}},
                                {"signature", repeated("02", 666)}});
}

// 255 and 65535 are the largest values of their one-byte and two-byte fields; reading them as
// signed numbers would give -1.
TEST(DecodeLedger, Marketing) {
  const auto payload = PayloadBuilder(5)
                           .u32(8)
                           .u64(99)
                           .text("text", 6)
                           .text("wallet", 40)
                           .text("front page", 100)
                           .u8(255)
                           .u8(3)
                           .u16(65535)
                           .u16(250)
                           .address(0x44)
                           .u64(80)
                           .signature(0x03)
                           .bytes();
  // 1 + 4 + 8 + 6 + 40 + 100 + 1 + 1 + 2 + 2 + 22 + 8 + 666 = 861.
  ASSERT_EQ(payload.size(), 861u);
  // The two counts are one byte wide and the two values two bytes wide, and both pairs come before
  // the advertiser's address.
  expect_document(payload, Json{{"unsigned_marketing",
                                 {{"txtype", 5},
                                  {"time", 8},
                                  {"campaign", 99},
                                  {"ad_type", "text  "},
                                  {"keyword", pad("wallet", 40)},
                                  {"displayed", pad("front page", 100)},
                                  {"impression", 255},
                                  {"click", 3},
                                  {"impression_value", 65535},
                                  {"click_value", 250},
                                  {"advertiser", address_text("44")},
                                  {"txfee", 80}}},
                                {"signature", repeated("03", 666)}});
}

// Tips and fees are 1, 2, 3 and 4 and the signatures use different fill bytes, so exchanging the
// two sides anywhere changes the document.
TEST(DecodeLedger, SwapHasTwoSignaturesAndNoHash) {
  const auto payload = PayloadBuilder(6)
                           .u32(100)
                           .u32(3700)
                           .text("vqzt", 15)
                           .u32(0)
                           .u64(500)
                           .text("gold", 15)
                           .u32(9)
                           .u64(600)
                           .address(0x55)
                           .address(0x66, 1)
                           .u64(1)
                           .u64(2)
                           .u64(3)
                           .u64(4)
                           .signature(0x0a)
                           .signature(0x0b)
                           .bytes();
  // The fields up to the second fee take 139 bytes and the two signatures 1332, which leaves no
  // room for a 32-byte hash.
  ASSERT_EQ(payload.size(), 1471u);
  // The second sender is on network 1, so its ending differs from the first one's although both
  // belong to one record.
  expect_document(payload, Json{{"unsigned_swap",
                                 {{"txtype", 6},
                                  {"timestamp", 100},
                                  {"offer_expiration", 3700},
                                  {"ticker1", pad("vqzt", 15)},
                                  {"nft_series1", 0},
                                  {"value1", 500},
                                  {"ticker2", pad("gold", 15)},
                                  {"nft_series2", 9},
                                  {"value2", 600},
                                  {"sender1", address_text("55")},
                                  {"sender2", address_text("66", "vqz")},
                                  {"tip1", 1},
                                  {"tip2", 2},
                                  {"txfee1", 3},
                                  {"txfee2", 4}}},
                                {"signature1", repeated("0a", 666)},
                                {"signature2", repeated("0b", 666)}});
}

// The hash and both signatures stand beside the unsigned part, not inside it, and their order
// counts because the texts are compared.
TEST(DecodeLedger, LoanContractPutsHashBeforeSignatures) {
  const auto payload = PayloadBuilder(7)
                           .u32(200)
                           .text("vqzt", 15)
                           .u64(1000)
                           .address(0x77)
                           .text("gold_1", 21)
                           .u64(2000)
                           .address(0x88)
                           .text("x", 1)
                           .u8(12)
                           .u64(90)
                           .u8(2)
                           .u64(30)
                           .u64(5)
                           .hash(0x00)
                           .signature(0x0c)
                           .signature(0x0d)
                           .bytes();
  // 128 bytes of contract fields, then 32 for the hash and 1332 for the two signatures.
  ASSERT_EQ(payload.size(), 1492u);
  // The collateral field is 21 characters wide while the loan coin has 15, so the two need
  // different padding. The payment period is a one-character text and is not turned into a number.
  expect_document(payload, Json{{"unsigned_loan_contract",
                                 {{"txtype", 7},
                                  {"timestamp", 200},
                                  {"loan_coin", pad("vqzt", 15)},
                                  {"loan_amount", 1000},
                                  {"lender", address_text("77")},
                                  {"collateral", pad("gold_1", 21)},
                                  {"collateral_amount", 2000},
                                  {"borrower", address_text("88")},
                                  {"payment_period", "x"},
                                  {"payment_number", 12},
                                  {"payment_amount", 90},
                                  {"grace_period", 2},
                                  {"max_late_value", 30},
                                  {"txfee", 5}}},
                                {"hash", std::string(64, '0')},
                                {"signature1", repeated("0c", 666)},
                                {"signature2", repeated("0d", 666)}});
}

// The two hashes have different fill bytes, 0xcd and 0xef, so taking one for the other would be
// noticed.
TEST(DecodeLedger, LoanPaymentHasContractHashInsideAndOwnHashOutside) {
  const auto payload = PayloadBuilder(8)
                           .u32(300)
                           .u64(450)
                           .hash(0xcd)
                           .address(0x99)
                           .u64(5)
                           .u64(6)
                           .hash(0xef)
                           .signature(0x0e)
                           .bytes();
  // 1 + 4 + 8 + 32 + 22 + 8 + 8 = 83 bytes of payment fields, then 32 for the outer hash and 666
  // for the signature.
  ASSERT_EQ(payload.size(), 781u);
  expect_document(payload, Json{{"unsigned_contract_payment",
                                 {{"txtype", 8},
                                  {"timestamp", 300},
                                  {"payback_amount", 450},
                                  {"contract_hash", repeated("cd", 32)},
                                  {"address", address_text("99")},
                                  {"tip", 5},
                                  {"txfee", 6}}},
                                {"hash", repeated("ef", 32)},
                                {"signature", repeated("0e", 666)}});
}

// Here the contract hash comes before the address, and there is no second hash outside: 1 + 4 + 32
// + 22 + 8 + 666 = 733.
TEST(DecodeLedger, CollateralClaim) {
  const auto payload = PayloadBuilder(9).u32(400).hash(0x12).address(0xaa).u64(7).signature(0x0f).bytes();
  ASSERT_EQ(payload.size(), 733u);
  // The key is "time" here but "timestamp" in the loan records above; the key names are part of
  // what is checked, so they cannot be made uniform without changing these tests.
  expect_document(payload, Json{{"unsigned_collateral_claim",
                                 {{"txtype", 9},
                                  {"time", 400},
                                  {"contract_hash", repeated("12", 32)},
                                  {"address", address_text("aa")},
                                  {"txfee", 7}}},
                                {"signature", repeated("0f", 666)}});
}

// The coin is followed by a 4-byte series number, as in a transfer, which makes this payload 4
// bytes longer than a token issue: 728 against 724.
TEST(DecodeLedger, Burn) {
  const auto payload =
      PayloadBuilder(10).u32(500).address(0xbb).text("art", 15).u32(3).u64(1).u64(8).signature(0x10).bytes();
  ASSERT_EQ(payload.size(), 728u);
  expect_document(payload, Json{{"unsigned_burn",
                                 {{"txtype", 10},
                                  {"time", 500},
                                  {"address", address_text("bb")},
                                  {"coin", pad("art", 15)},
                                  {"nft_series", 3},
                                  {"value", 1},
                                  {"txfee", 8}}},
                                {"signature", repeated("10", 666)}});
}

// Like the creation of a token but without the one-byte hard limit, so the payload is 724 bytes
// and not 725.
TEST(DecodeLedger, IssueToken) {
  const auto payload =
      PayloadBuilder(11).u32(600).address(0xcc).text("mytoken", 15).u64(42).u64(9).signature(0x11).bytes();
  ASSERT_EQ(payload.size(), 724u);
  expect_document(payload, Json{{"unsigned_issue_token",
                                 {{"txtype", 11},
                                  {"time", 600},
                                  {"creator", address_text("cc")},
                                  {"ticker", pad("mytoken", 15)},
                                  {"number", 42},
                                  {"txfee", 9}}},
                                {"signature", repeated("11", 666)}});
}

// Ten spaces and ten capitals fill the 20-byte name. The spaces stay in front, the letters come
// out in lower case, and network 1 adds ".vqz".
TEST(DecodeLedger, VanityKeepsLeadingSpacesAndLowersCapitals) {
  const auto payload = PayloadBuilder(12)
                           .u32(700)
                           .address(0xdd)
                           .vanity("          BOBBYTABLE", 1)
                           .u64(10)
                           .signature(0x12)
                           .bytes();
  // The name and its network take 22 bytes, as an ordinary address does: 1 + 4 + 22 + 22 + 8 + 666
  // = 723.
  ASSERT_EQ(payload.size(), 723u);
  expect_document(payload, Json{{"unsigned_vanity_address",
                                 {{"txtype", 12},
                                  {"timestamp", 700},
                                  {"address", address_text("dd")},
                                  {"vanity_address", "          bobbytable.vqz"},
                                  {"txfee", 10}}},
                                {"signature", repeated("12", 666)}});
}

// The vanity rule on the name field: what the 20 bytes must hold to be a name.
TEST(DecodeLedger, VanityNameFieldRule) {
  struct Case {
    std::string field;
    bool accepted;
  };
  // An accepted field is optional white space followed by ASCII letters up to its last byte. The
  // tab, newline, vertical tab, form feed and carriage return count as white space as well as the
  // space, and a name may fill all 20 bytes.
  const Case cases[] = {
      {"               alice", true},
      {"\t\n\v\f\r          Alice", true},
      {"aaaaaaaaaaaaaaaaaaaa", true},
      {"                    ", false},  // nothing after the white space
      {"         alice bobby", false},  // a space after a letter
      {"              alice1", false},  // a digit
      {"              alic\xc3\xa9", false},  // a byte above 127
      {std::string(15, '\0') + "alice", false},  // NUL is not leading white space
  };
  for (const Case& c : cases) {
    // Guards the table itself: a miscounted literal would test a field of the wrong length.
    ASSERT_EQ(c.field.size(), 20u);
    const auto payload = PayloadBuilder(12).u32(1).address(0x01).vanity(c.field).u64(1).signature(0).bytes();
    const Result<Json> decoded = decode_transaction_json(payload);
    if (c.accepted) {
      ASSERT_TRUE(decoded) << decoded.error();
      // 20 characters of name and 5 for ".vqzt", so leading white space is counted and has not
      // been trimmed.
      EXPECT_EQ((*decoded)["unsigned_vanity_address"]["vanity_address"].get<std::string>().size(), 25u);
    } else {
      ASSERT_FALSE(decoded) << c.field;
      // The same text is expected whatever made the name invalid, so it does not tell the reasons
      // apart.
      EXPECT_EQ(decoded.error(), "Failed to decode vanity transaction: Invalid vanity short address bytes");
    }
  }
}

// The text rule: valid UTF-8 is kept whole, anything else becomes the fixed text.
TEST(DecodeLedger, TextFieldsFollowTheTextRule) {
  struct Case {
    std::string coin;
    std::string expected;
  };
  // The count and not the look of the text matters here: an accented letter takes two bytes, so
  // "café" fills five and needs ten spaces. NUL bytes are valid UTF-8 and are kept. One bad byte
  // replaces the whole field, including the readable "gold" before it.
  const Case cases[] = {
      {"gold           ", "gold           "},
      {std::string(15, '\0'), std::string(15, '\0')},
      {"caf\xc3\xa9          ", "caf\xc3\xa9          "},
      {"gold\xff          ", "Invalid UTF-8 Data"},
      {"gold\xc0\xaf         ", "Invalid UTF-8 Data"},  // overlong "/"
      {"gold\xed\xa0\x80        ", "Invalid UTF-8 Data"},  // a surrogate
      {"gold         \xe2\x82", "Invalid UTF-8 Data"},  // a character cut at the field's end
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.coin.size(), 15u);
    // The iterator pair copies the 15 bytes unchanged, with NUL and invalid bytes included. A burn
    // record is used because its coin field lies between fixed-size fields.
    const auto payload = PayloadBuilder(10).u32(1).address(0x01).raw({c.coin.begin(), c.coin.end()}).u32(0).u64(1).u64(1).signature(0).bytes();
    const Result<Json> decoded = decode_transaction_json(payload);
    // Unlike a bad vanity name, bad text does not make decoding fail; the record is still returned
    // with the replacement in that field.
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ((*decoded)["unsigned_burn"]["coin"], c.expected);
    // Whatever the field held, the document can be written out as JSON text.
    EXPECT_NO_THROW((void)decoded->dump());
  }
}

}  // namespace
}  // namespace qv::test
