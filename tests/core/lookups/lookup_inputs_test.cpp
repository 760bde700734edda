// What a user types into a lookup, checked before any node is asked.
#include <gtest/gtest.h>

#include "lookups/lookup_inputs.hpp"
#include "lookups/lookup_replies.hpp"

namespace qv {
namespace {

// Sixty-four hex digits stand for 32 bytes. Behind "0g" they make 66 characters, an even count, so
// that case fails on its letter and not on an odd length.
const std::string kId(64, 'a');

TEST(TransactionIdInput, TrimsAndKeepsCase) {
  const std::string upper(64, 'F');
  EXPECT_EQ(checked_transaction_id(" \n" + upper + "\t").value(), upper);
  struct Case {
    std::string text;
    std::string error;
  };
  // The decoded size is judged last: "abc" is named for its odd length and "zz" for its first
  // letter, though both have a wrong size too. Text is read byte by byte, so the byte C3 in
  // "00\xC3\xA9" is reported as the character U+00C3 at position 2.
  const Case cases[] = {
      {"abc", "Invalid transaction id: Odd number of digits"},
      {"zz", "Invalid transaction id: Invalid character 'z' at position 0"},
      {"0g" + kId, "Invalid transaction id: Invalid character 'g' at position 1"},
      {"a'", "Invalid transaction id: Invalid character '\\'' at position 1"},
      {"a\\", "Invalid transaction id: Invalid character '\\\\' at position 1"},
      {"a\x01", "Invalid transaction id: Invalid character '\\u{1}' at position 1"},
      {"00\xC3\xA9", "Invalid transaction id: Invalid character '\xC3\x83' at position 2"},
      {"", "Transaction id must decode to 32 bytes."},
      {std::string(62, '0'), "Transaction id must decode to 32 bytes."},
      {std::string(66, '0'), "Transaction id must decode to 32 bytes."},
  };
  for (const Case& c : cases) EXPECT_EQ(checked_transaction_id(c.text).error(), c.error) << c.text;
}

TEST(ContractHashInput, SixtyFourHexDigits) {
  const std::string upper(64, 'A');
  EXPECT_EQ(checked_contract_hash("  " + upper + " ").value(), upper);
  // "0x" with 62 digits is 64 characters long, so the x fails it and not the length.
  for (const std::string& bad : {std::string(63, 'a'), std::string(65, 'a'), "0x" + std::string(62, 'a'),
                                std::string(63, 'a') + "g", std::string()}) {
    EXPECT_EQ(checked_contract_hash(bad).error(), "Contract hash must be a 32-byte hex string.") << bad;
  }
}

TEST(CampaignIdInput, DigitsOnly) {
  EXPECT_EQ(checked_campaign_id(" 007 ").value(), "007");
  // Twenty nines exceed the largest unsigned 64-bit value, 18446744073709551615, so the answer has
  // to stay text.
  EXPECT_EQ(checked_campaign_id("99999999999999999999").value(), "99999999999999999999");  // no range check here
  // Blanks are trimmed at the ends but refused inside, and the last entry, an Arabic digit one in
  // UTF-8, shows that only ASCII digits count.
  for (const char* bad : {"+5", "5.0", "-1", "1 2", "", "  ", "\xD9\xA1"}) {
    EXPECT_EQ(checked_campaign_id(bad).error(), "Campaign ID must be a whole number.") << bad;
  }
}

TEST(SmallReplies, CollateralStatusAndTransactionLookup) {
  using Bytes = std::vector<std::uint8_t>;
  EXPECT_FALSE(parse_collateral_status_reply(Bytes{0}).value());
  EXPECT_TRUE(parse_collateral_status_reply(Bytes{1}).value());
  // The character '1' is the byte 0x31, not the value 1.
  for (const Bytes& bad : {Bytes{}, Bytes{2}, Bytes{0, 0}, Bytes{'1'}}) {
    EXPECT_EQ(parse_collateral_status_reply(bad).error(), "Collateral status response was invalid.");
  }
  const std::string error = " error: unknown contract\n";
  EXPECT_EQ(parse_collateral_status_reply(Bytes(error.begin(), error.end())).error(), "error: unknown contract");

  // The first four bytes are the height, lowest byte first: 0x2710 is 10000. The rest is the
  // transaction, and a reply that ends after the height is refused.
  const Bytes found = {0x10, 0x27, 0, 0, 2};
  auto reply = parse_transaction_lookup_reply(found);
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->block_height, 10000u);
  EXPECT_EQ(Bytes(reply->transaction.begin(), reply->transaction.end()), Bytes{2});
  for (const Bytes& bad : {Bytes{}, Bytes{1, 2, 3, 4}}) {
    EXPECT_EQ(parse_transaction_lookup_reply(bad).error(), "Transaction lookup response had an unexpected byte length.");
  }
  EXPECT_EQ(parse_transaction_lookup_reply(Bytes(error.begin(), error.end())).error(), "error: unknown contract");
}

}  // namespace
}  // namespace qv
