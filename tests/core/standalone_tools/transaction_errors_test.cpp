// Every message of the payload writer: the bare reading messages and the byte writers'
// messages behind their kind's "Failed to serialize" prefix.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/standalone_tools/transaction_fixtures.hpp"
#include "standalone_tools/transaction_creator.hpp"

namespace qv {
namespace {

using namespace transaction_fixtures;

// Takes the document by value, so the caller's fixture stays as it was and calls can be nested to
// break two fields at once. The C++ type of the argument decides the JSON type: 2 becomes a
// number, "2" a text and nullptr a null that is present, which is not the same as an absent key.
Json with(Json json, const std::string& key, Json value) {
  json[key] = std::move(value);
  return json;
}

// Also works on a copy. Combined with with(), the inner call runs first, which lets a row drop one
// spelling of a field and then add the other.
Json without(Json json, const std::string& key) {
  json.erase(key);
  return json;
}

// Builds the full message of a failure in the writing stage. For example, "swap" and "Invalid
// ticker1 length" give "Failed to serialize swap transaction: Invalid ticker1 length". Messages of
// the reading stage have no prefix and stand in the tables as plain texts, so the form of an
// expected text shows which stage must refuse the document.
std::string serialize_error(const std::string& label, const std::string& message) {
  return "Failed to serialize " + label + " transaction: " + message;
}

// One refused document and the whole message it must give, prefix included; a partial match is not
// enough.
struct ErrorCase {
  Json transaction;
  std::string expected;
};

// Runs the rows in order through create_transaction_bytes. The function must return void because
// ASSERT_FALSE leaves it with a plain return. A row that unexpectedly succeeds therefore ends the
// whole table, while a wrong message is only recorded and the next row still runs.
void expect_errors(const std::vector<ErrorCase>& cases) {
  for (const auto& c : cases) {
    const Json input = parsed(c.transaction);
    // Identifies the failing row. The dump is cut at 300 characters because a full signature alone
    // is 666 bytes, or 1332 hexadecimal digits, and would bury the useful part.
    SCOPED_TRACE(input.dump().substr(0, 300));
    // Reading and writing both happen in this one call and only one message comes back. A row with
    // two faults therefore tests which check runs first.
    const auto result = create_transaction_bytes(input);
    // Must come before error() is used, since a successful result holds bytes and no message.
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.expected);
  }
}

// A padded name where an address made of hexadecimal digits is expected. The rows use it to show
// that receiver, the storage key's address and the vanity sender do not accept the name form.
const std::string kVanityText = "               alice.vqzt";
// Has 39 hexadecimal digits before the dot, an odd number that cannot form whole bytes. It is
// still a present text, so it passes the reading stage and is refused only when the address is
// turned into bytes.
const std::string kBadAddress = "0123456789abcdef0123456789abcdef0123456.vqzt";
// One more than the largest 32-bit unsigned value. Its low 32 bits are 0, so a reader that cut the
// number would quietly accept a zero; the rows expect an error instead.
const Json kTwoToThe32 = 4294967296u;

// Two different refusals are told apart here. A type that is absent, a text, negative or wider
// than a byte counts as missing, while a number that fits a byte but belongs to no kind gives "No
// such transaction type". When adding a kind, check that its number is not among those listed as
// unknown.
TEST(TransactionErrors, TypeAndTime) {
  // The transfer's other fields stay in place, so only the changed one can cause the message. In
  // the last row timestamp is removed first, because time is looked at only when timestamp gives
  // nothing usable; 1.5 is then refused, and the message still names timestamp rather than time.
  expect_errors({
      {without(transfer(), "txtype"), "Missing txtype."},
      {with(transfer(), "txtype", "2"), "Missing txtype."},
      {with(transfer(), "txtype", -2), "Missing txtype."},
      // A type number outside a byte names no type; it is not cut to its low bits.
      {with(transfer(), "txtype", 258), "Missing txtype."},
      {with(transfer(), "txtype", 0), "No such transaction type"},
      {with(transfer(), "txtype", 1), "No such transaction type"},
      {with(transfer(), "txtype", 13), "No such transaction type"},
      {with(transfer(), "txtype", 99), "No such transaction type"},
      {with(transfer(), "txtype", 114), "No such transaction type"},
      {with(transfer(), "txtype", 199), "No such transaction type"},
      {with(transfer(), "txtype", 203), "No such transaction type"},
      {without(transfer(), "timestamp"), "Missing timestamp."},
      {with(transfer(), "timestamp", "258"), "Missing timestamp."},
      {with(transfer(), "timestamp", kTwoToThe32), "Missing timestamp."},
      {with(without(transfer(), "timestamp"), "time", 1.5), "Missing timestamp."},
  });
}

// Covers the reading stage, where a field can fail by being absent, by having the wrong JSON type
// or by not fitting its width. Nearly every row breaks a single field of a complete fixture, which
// ties the message to that field. An absent signature is found here, but one with bad digits or a
// wrong length is found only in the writing stage.
TEST(TransactionErrors, ValueAssetAndContractKindsReading) {
  // Numbers just past a width must not be cut: 256 would become 0 in a byte, 70000 would become
  // 4464 in 16 bits, and 4294967297 would become 1 in 32 bits. A fraction is refused even when
  // whole, as 100.0 is for value. The wording does not follow the key: address is called the
  // sender in a contract payment but the burner in a burn, and number is "number of tokens" or
  // "number of issued tokens" depending on the kind.
  expect_errors({
      {with(transfer(), "value", 100.0), "Missing transaction value."},
      {with(transfer(), "value", "100"), "Missing transaction value."},
      {with(transfer(), "value", -1), "Missing transaction value."},
      {without(transfer(), "coin"), "Missing or invalid coin."},
      {with(transfer(), "nft_series", "7"), "Missing or invalid nft_series."},
      {with(transfer(), "nft_series", kTwoToThe32), "Missing or invalid nft_series."},
      {with(transfer(), "nft_series", nullptr), "Missing or invalid nft_series."},
      {without(transfer(), "sender"), "Missing sender wallet address."},
      {with(transfer(), "receiver", 5), "Missing receiver wallet address."},
      {without(transfer(), "txfee"), "Missing or invalid txfee."},
      {without(transfer(), "signature"), "Missing transaction signature."},

      {without(create_token(), "creator"), "Missing creator wallet address."},
      {without(create_token(), "ticker"), "Missing or invalid ticker."},
      {without(create_token(), "number"), "Missing number of tokens."},
      {with(create_token(), "hard_limit", 300), "Missing hard_limit."},
      {with(create_token(), "txfee", "1"), "Missing or invalid txfee."},

      {without(create_nft(), "creator"), "Missing creator wallet address."},
      {without(create_nft(), "series"), "Missing series."},
      {with(create_nft(), "ownership_type", 256), "Missing ownership_type."},
      {without(create_nft(), "nft_name"), "Missing or invalid NFT name."},
      {without(create_nft(), "item_ipfs"), "Missing or invalid item IPFS."},
      {with(create_nft(), "count", 4294967297u), "Missing count."},
      {without(create_nft(), "desc"), "Missing or invalid description."},
      {without(create_nft(), "signature"), "Missing transaction signature."},

      {without(marketing(), "campaign"), "Missing campaign."},
      {without(marketing(), "ad_type"), "Missing ad type."},
      {without(marketing(), "keyword"), "Missing keyword."},
      {without(marketing(), "displayed"), "Missing display location."},
      {with(marketing(), "impression", 256), "Missing impression."},
      {without(marketing(), "click"), "Missing click."},
      {with(marketing(), "impression_value", 70000), "Missing impression value."},
      {without(marketing(), "click_value"), "Missing click value."},
      {without(marketing(), "advertiser"), "Missing advertiser wallet address."},

      {without(swap(), "offer_expiration"), "Missing offer expiration."},
      {without(swap(), "ticker1"), "Missing or invalid ticker1."},
      {with(swap(), "nft_series1", -1), "Missing or invalid nft_series1."},
      {without(swap(), "value1"), "Missing transaction value1."},
      {without(swap(), "ticker2"), "Missing or invalid ticker2."},
      {with(swap(), "nft_series2", "3"), "Missing or invalid nft_series2."},
      {without(swap(), "value2"), "Missing transaction value2."},
      {without(swap(), "sender1"), "Missing sender1 wallet address."},
      {without(swap(), "sender2"), "Missing sender2 wallet address."},
      {without(swap(), "tip1"), "Missing tip1."},
      {without(swap(), "tip2"), "Missing tip2."},
      {without(swap(), "txfee1"), "Missing txfee1."},
      {without(swap(), "txfee2"), "Missing txfee2."},
      {without(swap(), "signature1"), "Missing signature1."},
      {without(swap(), "signature2"), "Missing signature2."},

      // The collateral amount is read first, before the time.
      {without(without(loan_contract(), "collateral_amount"), "timestamp"), "Missing collateral amount."},
      {with(without(loan_contract(), "collateral_amount"), "collateral_value", "1"), "Missing collateral amount."},
      {without(loan_contract(), "loan_coin"), "Missing or invalid loan coin."},
      {without(loan_contract(), "loan_amount"), "Missing loan amount."},
      {without(loan_contract(), "lender"), "Missing lender wallet address."},
      {without(loan_contract(), "collateral"), "Missing or invalid collateral."},
      {without(loan_contract(), "borrower"), "Missing borrower wallet address."},
      {without(loan_contract(), "payment_period"), "Missing payment period."},
      {with(loan_contract(), "payment_number", 256), "Missing payment number."},
      {without(loan_contract(), "payment_amount"), "Missing payment amount."},
      {without(loan_contract(), "grace_period"), "Missing grace period."},
      {without(loan_contract(), "max_late_value"), "Missing max late value."},
      {without(loan_contract(), "txfee"), "Missing or invalid txfee."},
      {without(loan_contract(), "hash"), "Missing transaction hash."},
      {without(loan_contract(), "signature1"), "Missing signature1."},
      {without(loan_contract(), "signature2"), "Missing signature2."},

      {without(contract_payment(), "payback_amount"), "Missing payback amount."},
      {without(contract_payment(), "contract_hash"), "Missing contract hash."},
      {without(contract_payment(), "address"), "Missing sender wallet address."},
      {with(contract_payment(), "tip", "9"), "Missing or invalid tip."},
      {without(contract_payment(), "hash"), "Missing transaction hash."},
      {without(contract_payment(), "signature"), "Missing transaction signature."},

      {without(collateral_claim(), "contract_hash"), "Missing contract hash."},
      {without(collateral_claim(), "address"), "Missing sender wallet address."},

      {without(burn(), "address"), "Missing burner wallet address."},
      {without(burn(), "coin"), "Missing or invalid coin."},
      {with(burn(), "nft_series", true), "Missing or invalid nft_series."},
      {without(burn(), "value"), "Missing burn value."},

      {without(issue_token(), "creator"), "Missing creator wallet address."},
      {without(issue_token(), "ticker"), "Missing or invalid ticker."},
      {without(issue_token(), "number"), "Missing number of issued tokens."},

      {without(vanity_address(), "address"), "Missing sender wallet address."},
      {without(vanity_address(), "vanity_address"), "Missing vanity address."},
      {without(vanity_address(), "signature"), "Missing transaction signature."},
  });
}

// Covers the writing stage. The changed fields here are still present texts, so reading succeeds
// and the failure comes from a width, an address or hexadecimal digits. The names in these
// messages can differ from the reading ones: the address of a contract payment is the sender when
// missing but the payer when malformed.
TEST(TransactionErrors, ValueAssetAndContractKindsWriting) {
  // Dropping one digit makes the count odd. Putting "z" in front makes it even again, which is
  // needed to reach the bad-character message, because parity is checked first.
  const std::string odd_signature = kSignature.substr(1);
  // Made of valid digit pairs, so it decodes and is then refused for its length.
  const std::string short_signature = repeated("ab", 50);
  // Rows with two faults fix the order of checks: sender before receiver, sender1 before sender2,
  // and a vanity transaction's address before its vanity_address. Widths are exact in both
  // directions, so a ticker with one extra space fails just as a short one does. The same holds
  // for hashes: kHash without its first two digits is 31 bytes, with "00" added it is 33, and both
  // miss 32. An empty signature1 decodes to zero bytes and so fails on length, not on its digits.
  expect_errors({
      {with(with(transfer(), "sender", kBadAddress), "receiver", kBadAddress),
       serialize_error("transfer", "Invalid sender short address")},
      {with(transfer(), "receiver", kVanityText), serialize_error("transfer", "Invalid receiver short address")},
      {with(transfer(), "coin", "abc"), serialize_error("transfer", "Invalid coin length")},
      {with(transfer(), "signature", short_signature), serialize_error("transfer", "Invalid signature length")},
      {with(transfer(), "signature", "z" + odd_signature),
       serialize_error("transfer", "Invalid signature hex: Invalid character 'z' at position 0")},
      {with(transfer(), "signature", odd_signature),
       serialize_error("transfer", "Invalid signature hex: Odd number of digits")},

      {with(create_token(), "creator", kReceiver + " "), serialize_error("token", "Invalid creator short address")},
      {with(create_token(), "ticker", kToken + " "), serialize_error("token", "Invalid ticker length")},

      {with(create_nft(), "creator", ""), serialize_error("NFT", "Invalid creator short address")},
      {with(create_nft(), "nft_name", "ART"), serialize_error("NFT", "Invalid nft_name length")},
      {with(create_nft(), "item_ipfs", "bafyitem"), serialize_error("NFT", "Invalid item_ipfs length")},
      {with(create_nft(), "desc", ""), serialize_error("NFT", "Invalid desc length")},

      {with(marketing(), "ad_type", "text"), serialize_error("marketing", "Invalid ad_type length")},
      {with(marketing(), "keyword", "wallet"), serialize_error("marketing", "Invalid keyword length")},
      {with(marketing(), "displayed", "front page"), serialize_error("marketing", "Invalid displayed length")},
      {with(marketing(), "advertiser", kBadAddress), serialize_error("marketing", "Invalid advertiser short address")},

      {with(with(swap(), "sender1", kBadAddress), "sender2", kBadAddress),
       serialize_error("swap", "Invalid sender1 short address")},
      {with(swap(), "sender2", kBadAddress), serialize_error("swap", "Invalid sender2 short address")},
      {with(swap(), "ticker1", "VQZT"), serialize_error("swap", "Invalid ticker1 length")},
      {with(swap(), "ticker2", "VQZT"), serialize_error("swap", "Invalid ticker2 length")},
      {with(swap(), "signature2", short_signature), serialize_error("swap", "Invalid signature2 length")},

      // The widths are checked before anything else, the addresses included.
      {with(with(loan_contract(), "collateral", kCollateral.substr(1)), "lender", kBadAddress),
       serialize_error("loan contract", "Invalid fixed-width loan transaction field")},
      {with(loan_contract(), "payment_period", "mm"),
       serialize_error("loan contract", "Invalid fixed-width loan transaction field")},
      {with(loan_contract(), "loan_coin", "VQZT"),
       serialize_error("loan contract", "Invalid fixed-width loan transaction field")},
      {with(loan_contract(), "lender", kBadAddress), serialize_error("loan contract", "Invalid lender short address")},
      {with(loan_contract(), "borrower", kBadAddress),
       serialize_error("loan contract", "Invalid borrower short address")},
      {with(loan_contract(), "hash", kHash.substr(2)), serialize_error("loan contract", "Invalid hash length")},
      {with(loan_contract(), "signature1", ""), serialize_error("loan contract", "Invalid signature1 length")},

      {with(contract_payment(), "contract_hash", "xy"),
       serialize_error("contract payment", "Invalid contract_hash hex: Invalid character 'x' at position 0")},
      {with(contract_payment(), "address", kBadAddress),
       serialize_error("contract payment", "Invalid payer short address")},
      {with(contract_payment(), "hash", kHash + "00"), serialize_error("contract payment", "Invalid hash length")},

      {with(collateral_claim(), "contract_hash", kHash.substr(1)),
       serialize_error("collateral claim", "Invalid contract_hash hex: Odd number of digits")},
      {with(collateral_claim(), "address", kBadAddress),
       serialize_error("collateral claim", "Invalid collateral claimant short address")},

      {with(burn(), "address", kBadAddress), serialize_error("burn", "Invalid burn short address")},
      {with(burn(), "coin", "TOKEN"), serialize_error("burn", "Invalid coin length")},

      {with(issue_token(), "creator", kBadAddress),
       serialize_error("issue-token", "Invalid issue-token creator short address")},
      {with(issue_token(), "ticker", "TOKEN"), serialize_error("issue-token", "Invalid ticker length")},

      {with(with(vanity_address(), "address", kVanityText), "vanity_address", kSender),
       serialize_error("vanity", "Invalid sender short address")},
      {with(vanity_address(), "vanity_address", kSender), serialize_error("vanity", "Invalid vanity short address")},
      {with(vanity_address(), "signature", "z" + odd_signature),
       serialize_error("vanity", "Invalid vanity signature hex: Invalid character 'z' at position 0")},
      {with(vanity_address(), "signature", short_signature), serialize_error("vanity", "Invalid signature length")},
  });
}

// Covers reading for the storage kinds. The address has a different role in the message for each
// group: creator for a storage key, writer for a stored value and owner for a deletion. Value
// messages name the type instead, so one table can tell u8 from i8.
TEST(TransactionErrors, StorageKindsReading) {
  // The type number exists only inside the wrapper here. The row still gets as far as the
  // signature message, which shows that type and fields are found in the wrapper while the
  // signature is looked for at the top level.
  Json wrapped = {{"unsigned_storagebool", without(storage_value(101, true), "signature")}};
  wrapped["unsigned_storagebool"]["signature"] = kSignature;  // only inside the wrapper: not read
  // Signed types up to i64 have two messages. A value that reads as an integer but exceeds the
  // type is "Invalid", as 128 is for i8; one that cannot be read at all is "Missing", as "+" is.
  // For i64, the text "9223372036854775808" is read and then found too large, but the same bare
  // number lies beyond what the reader takes, so it is "Missing". The unsigned rows say "Missing"
  // even for an oversized value such as 256, and u8 refuses the text "5", whereas i32 does read
  // decimal text.
  expect_errors({
      {without(storage_key(), "address"), "Missing storage key creator wallet address."},
      {without(storage_key(), "txfee"), "Missing or invalid txfee."},
      {without(storage_key(), "signature"), "Missing transaction signature."},

      {without(storage_value(102, 1), "storagekey"), "Missing storage key hash."},
      {without(storage_value(102, 1), "key"), "Missing storage field key."},
      {without(storage_value(102, 1), "address"), "Missing storage writer wallet address."},
      {without(storage_value(102, 1), "txfee"), "Missing or invalid txfee."},
      {without(storage_value(102, 1), "signature"), "Missing transaction signature."},
      {wrapped, "Missing transaction signature."},

      {storage_value(101, 1), "Missing bool value."},
      {storage_value(101, "true"), "Missing bool value."},
      {storage_value(102, "5"), "Missing u8 value."},
      {storage_value(102, 256), "Missing u8 value."},
      {storage_value(103, 65536), "Missing u16 value."},
      {storage_value(104, kTwoToThe32), "Missing u32 value."},
      {storage_value(105, -1), "Missing u64 value."},
      {storage_value(106, "340282366920938463463374607431768211456"), "Missing u128 value."},
      {storage_value(106, "-1"), "Missing u128 value."},
      {storage_value(106, 5.0), "Missing u128 value."},
      {storage_value(107, 5), "Missing string value."},
      {storage_value(108, 128), "Invalid i8 value."},
      {storage_value(108, -129), "Invalid i8 value."},
      {storage_value(108, "+"), "Missing i8 value."},
      {storage_value(109, 32768), "Invalid i16 value."},
      {storage_value(110, "-2147483649"), "Invalid i32 value."},
      {storage_value(111, "9223372036854775808"), "Invalid i64 value."},
      {storage_value(111, 9223372036854775808u), "Missing i64 value."},
      {storage_value(112, "170141183460469231731687303715884105728"), "Missing i128 value."},
      {storage_value(112, "1 2"), "Missing i128 value."},
      {without(storage_string(), "previous"), "Missing previous string hash."},

      {without(delete_key(), "storagekey"), "Missing storage key hash."},
      {without(delete_key(), "key"), "Missing storage field key."},
      {without(delete_key(), "address"), "Missing storage owner wallet address."},
      {without(delete_key(), "txfee"), "Missing or invalid txfee."},
      {without(delete_key(), "signature"), "Missing transaction signature."},
  });
}

// Covers writing for the storage kinds. The value kinds share their wording, such as "Invalid
// storage value key length", with common_prefix_bytes and common_suffix_bytes, so changing a text
// there breaks rows for several types. Only the label in the prefix says which type was being
// written.
TEST(TransactionErrors, StorageKindsWriting) {
  // The signature examples separate three faults: "abc" has an odd count, "0g" has an even count
  // but a bad digit at position 1, and "abcd" decodes to two bytes and fails on length. A deletion
  // checks its field key before its address, just as a stored value checks its key before the
  // storage key. The previous hash gives the same messages as validate_previous_hash, only with
  // the prefix in front.
  expect_errors({
      {with(storage_key(), "address", kVanityText), serialize_error("storage-key", "Invalid storage key short address")},
      {with(storage_key(), "signature", "abc"),
       serialize_error("storage-key", "Invalid storage key signature hex: Odd number of digits")},
      {with(storage_key(), "signature", "abcd"), serialize_error("storage-key", "Invalid signature length")},

      // The field key is checked before the storage key.
      {with(with(storage_value(102, 1), "key", kKey.substr(1)), "storagekey", "zz"),
       serialize_error("storage-u8", "Invalid storage value key length")},
      {with(storage_value(103, 1), "storagekey", kStorageHash.substr(2)),
       serialize_error("storage-u16", "Invalid storage key byte length")},
      {with(storage_value(104, 1), "storagekey", "zz"),
       serialize_error("storage-u32", "Invalid storage key hash: Invalid character 'z' at position 0")},
      {with(storage_value(101, true), "address", kBadAddress),
       serialize_error("storage-bool", "Invalid storage value short address")},
      {with(storage_value(106, 1), "signature", "0g"),
       serialize_error("storage-u128", "Invalid storage value signature hex: Invalid character 'g' at position 1")},
      {with(storage_value(108, 1), "signature", "0102030405"), serialize_error("storage-i8", "Invalid signature length")},

      {with(storage_string(), "value", kText.substr(1)),
       serialize_error("storage-string", "Invalid storage string value length")},
      {with(storage_string(), "address", kBadAddress),
       serialize_error("storage-string", "Invalid storage value short address")},
      {with(storage_string(), "previous", std::string(63, '0')),
       serialize_error("storage-string", "Invalid previous string hash: Odd number of digits")},
      {with(storage_string(), "previous", std::string(62, '0')),
       serialize_error("storage-string", "Invalid previous string hash length")},

      {with(with(delete_key(), "key", kKey.substr(1)), "address", kBadAddress),
       serialize_error("delete-key", "Invalid delete key length")},
      {with(delete_key(), "storagekey", kStorageHash.substr(2)),
       serialize_error("delete-key", "Invalid storage key byte length")},
      {with(delete_key(), "address", kBadAddress), serialize_error("delete-key", "Invalid delete-key short address")},
      {with(delete_key(), "signature", "a"),
       serialize_error("delete-key", "Invalid delete-key signature: Odd number of digits")},
      {with(delete_key(), "signature", ""), serialize_error("delete-key", "Invalid signature length")},
  });
}

// Both stages share one table here, so bare and prefixed messages alternate. Within each kind, the
// rows for absent or out-of-range fields come first and those that fail while writing follow.
TEST(TransactionErrors, GovernanceKinds) {
  // Meant to fail only on its characters: 98 padded bytes plus the two UTF-8 bytes of one accented
  // letter make exactly 100. A check of length alone would let it through.
  const std::string location = padded("https://example.org/plan", 98) + "\xc3\xa9";
  // These kinds say "byte count" where others say "length", and the difference matters because
  // texts are compared whole. The proposal hash "q" is both odd and a bad digit, and parity is
  // what gets reported. A signature of 665 bytes is one short of 666. Votes must fit a byte, so
  // 256 and -1 are refused during reading. The location "x" gets the same message as the non-ASCII
  // one, since a single text covers both its length and its characters.
  expect_errors({
      {without(proposal_key(), "proposal_hash"), "Missing proposal document hash."},
      {without(proposal_key(), "address"), "Missing proposal creator wallet address."},
      {without(proposal_key(), "signature"), "Missing transaction signature."},
      {with(proposal_key(), "proposal_hash", "q"),
       serialize_error("proposal-key", "Invalid proposal document hash hex: Odd number of digits")},
      {with(proposal_key(), "proposal_hash", "00"),
       serialize_error("proposal-key", "Invalid proposal document hash byte count")},
      {with(proposal_key(), "address", kBadAddress),
       serialize_error("proposal-key", "Invalid proposal creator short address")},
      {with(proposal_key(), "signature", repeated("ab", 665)),
       serialize_error("proposal-key", "Invalid proposal key signature byte count")},
      {with(proposal_key(), "signature", "zz"),
       serialize_error("proposal-key", "Invalid proposal key signature hex: Invalid character 'z' at position 0")},

      {without(proposal_vote(), "proposal_key"), "Missing proposal key."},
      {without(proposal_vote(), "address"), "Missing proposal voter wallet address."},
      {with(proposal_vote(), "vote", 256), "Missing or invalid proposal vote."},
      {with(proposal_vote(), "proposal_key", "0"),
       serialize_error("proposal-vote", "Invalid proposal key hex: Odd number of digits")},
      {with(proposal_vote(), "proposal_key", kHash + "00"),
       serialize_error("proposal-vote", "Invalid proposal key byte count")},
      {with(proposal_vote(), "address", kBadAddress),
       serialize_error("proposal-vote", "Invalid proposal voter short address")},
      {with(proposal_vote(), "signature", ""),
       serialize_error("proposal-vote", "Invalid proposal vote signature byte count")},

      {without(activation_vote(), "proposal_key"), "Missing proposal key."},
      {without(activation_vote(), "development_hash"), "Missing implementation document hash."},
      {without(activation_vote(), "development_location"), "Missing implementation document location."},
      {without(activation_vote(), "address"), "Missing activation voter wallet address."},
      {with(activation_vote(), "vote", -1), "Missing or invalid activation vote."},
      {with(activation_vote(), "proposal_key", "00"),
       serialize_error("activation-vote", "Invalid proposal key byte count")},
      {with(activation_vote(), "development_hash", "00"),
       serialize_error("activation-vote", "Invalid development document hash byte count")},
      {with(activation_vote(), "development_location", location),
       serialize_error("activation-vote", "Development location must be exactly 100 ASCII bytes")},
      {with(activation_vote(), "development_location", "x"),
       serialize_error("activation-vote", "Development location must be exactly 100 ASCII bytes")},
      {with(activation_vote(), "address", kBadAddress),
       serialize_error("activation-vote", "Invalid activation voter short address")},
      {with(activation_vote(), "signature", "zz"),
       serialize_error("activation-vote", "Invalid activation vote signature hex: Invalid character 'z' at position 0")},
  });
}

}  // namespace
}  // namespace qv
