/*
 * Checks the parsers that turn typed storage fields into their stored form: key hashes, padded
 * strings, bools and integers from 8 to 128 bits. Each parser gives either a value or an error
 * with a fixed text, and where an input breaks two rules the expected message pins which rule is
 * checked first. The integer parsers share one set of rules, run through a common helper with the
 * limits of each type.
 */
#include "composition/storage_fields.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

// Already in normal form, so it serves both as the expected result and as the base for damaged
// copies.
const std::string kHash(64, 'a');

TEST(StorageKeyHash, GivesSixtyFourLowercaseDigits) {
  EXPECT_EQ(validate_storage_key_hash("  " + std::string(64, 'A') + "\n").value(), kHash);
  // 22 mixed digits and 42 zeros make 64; only the case of the letters changes.
  EXPECT_EQ(validate_storage_key_hash("0123456789ABCDEFabcdef" + std::string(42, '0')).value(),
            "0123456789abcdefabcdef" + std::string(42, '0'));
}

TEST(StorageKeyHash, ReportsLengthBeforeCharactersAndTheFirstBadCharacter) {
  std::string with_g = kHash;
  with_g[10] = 'G';  // lowercased before decoding
  std::string quote = kHash;
  // The expected message shows the quote with a backslash in front of it.
  quote[3] = '\'';
  // An odd length is reported before a bad character: 62 g's and one more make 63 digits and give
  // the parity message. An even but wrong length gets as far as the 32-byte check, so 62 digits,
  // 66 digits and none at all share the last message.
  const std::pair<std::string, std::string> refused[] = {
      {std::string(63, 'a'), "Invalid storage key hash: Odd number of digits"},
      {std::string(62, 'g') + "g", "Invalid storage key hash: Odd number of digits"},
      {with_g, "Invalid storage key hash: Invalid character 'g' at position 10"},
      {quote, "Invalid storage key hash: Invalid character '\\'' at position 3"},
      {std::string(62, 'a'), "Storage key hash must be a 32-byte hexadecimal value."},
      {std::string(66, 'a'), "Storage key hash must be a 32-byte hexadecimal value."},
      {"", "Storage key hash must be a 32-byte hexadecimal value."},
  };
  for (const auto& [text, error] : refused) EXPECT_EQ(validate_storage_key_hash(text).error(), error) << text;
}

TEST(StoragePreviousHash, TakesEmptyOrZeroAsNoPreviousValue) {
  EXPECT_EQ(validate_storage_previous_hash("").value(), std::string(64, '0'));
  EXPECT_EQ(validate_storage_previous_hash(" 0 ").value(), std::string(64, '0'));
  EXPECT_EQ(validate_storage_previous_hash(kHash).value(), kHash);
  // Only an empty text or a single 0 is the short form. Two zeros are taken as a hash of one byte
  // and fail the length check.
  EXPECT_EQ(validate_storage_previous_hash("00").error(), "Storage key hash must be a 32-byte hexadecimal value.");
}

TEST(StorageStringValue, ChecksAsciiFirstThenTheLength) {
  const std::string full(180, 's');
  EXPECT_EQ(padded_storage_string_value(full).value(), full);
  // Blanks around the text go before the padding: 2 characters and 178 spaces make 180.
  EXPECT_EQ(padded_storage_string_value("  hi \n").value(), "hi" + std::string(178, ' '));
  EXPECT_EQ(padded_storage_string_value("").value(), std::string(180, ' '));
  // A zero byte is ASCII and counts as a character, so 3 characters get 177 spaces and nothing is
  // cut at the zero.
  EXPECT_EQ(padded_storage_string_value(std::string("a\0b", 3)).value(), std::string("a\0b", 3) + std::string(177, ' '));
  EXPECT_EQ(padded_storage_string_value(full + "s").error(), "Storage string value cannot exceed 180 characters.");
  // This text is both too long and not ASCII; the ASCII message wins.
  EXPECT_EQ(padded_storage_string_value(std::string(200, 's') + "\xc3\xa9").error(),
            "Storage string value must contain ASCII characters only.");
}

TEST(StorageBool, TakesTheSixWordsInAnyCase) {
  // The whole word must match once blanks are trimmed and case is ignored, so "y" and "truee"
  // below are refused.
  for (const char* yes : {"1", "yes", " TRUE ", "True"}) EXPECT_TRUE(parse_storage_bool(yes).value()) << yes;
  for (const char* no : {"0", "NO", "false"}) EXPECT_FALSE(parse_storage_bool(no).value()) << no;
  for (const char* bad : {"", "y", "on", "2", "truee"}) {
    EXPECT_EQ(parse_storage_bool(bad).error(), "Storage bool value must be true or false.") << bad;
  }
}

// Every integer parser against the boundaries of its type: the extremes pass, one beyond
// fails, and the shared rules (sign, leading zeros, no inner blanks) hold for each.
template <class Parse>
void expect_integer_rules(Parse parse, const std::string& min, const std::string& max, const std::string& below,
                          const std::string& above, const std::string& message, bool is_signed) {
  // Both limits belong to the range. Blanks around the number, one plus sign and leading zeros are
  // allowed.
  EXPECT_TRUE(parse(min)) << min;
  EXPECT_TRUE(parse(" " + max + " ")) << max;
  EXPECT_TRUE(parse("+" + max)) << max;
  EXPECT_TRUE(parse("007")) << message;
  // The last text has 65536 nines: a parser that let its total wrap round could take it for a
  // number in range.
  for (const std::string& bad : {below, above, std::string(""), std::string("+"), std::string("-"),
                                 std::string("1 000"), std::string("++1"), std::string("1.0"), std::string("1e2"),
                                 std::string("0x1"), std::string(1 << 16, '9')}) {
    const auto parsed = parse(bad);
    // This assertion leaves only the helper when it fails, before error() is asked of a result
    // that holds a value. The calls for the other types still run.
    ASSERT_FALSE(parsed) << bad;
    EXPECT_EQ(parsed.error(), message) << bad;
  }
  // Zero is in range for every type, so this shows how the sign is treated: the signed parsers
  // take it, the unsigned ones refuse any minus.
  const auto minus_zero = parse("-0");
  EXPECT_EQ(static_cast<bool>(minus_zero), is_signed) << message;
}

TEST(StorageIntegers, EachTypeKeepsToItsRange) {
  // For the unsigned types the value one below the range is -1, so it is refused with the range
  // message, not one about the sign.
  expect_integer_rules(parse_storage_u8, "0", "255", "-1", "256", "Storage u8 value must be between 0 and 255.", false);
  expect_integer_rules(parse_storage_u16, "0", "65535", "-1", "65536",
                       "Storage u16 value must be between 0 and 65535.", false);
  expect_integer_rules(parse_storage_u32, "0", "4294967295", "-1", "4294967296",
                       "Storage u32 value must be between 0 and 4294967295.", false);
  expect_integer_rules(parse_storage_u128, "0", "340282366920938463463374607431768211455", "-1",
                       "340282366920938463463374607431768211456",
                       "Storage u128 value must be an unsigned 128-bit value.", false);
  expect_integer_rules(parse_storage_i8, "-128", "127", "-129", "128", "Storage i8 value must be between -128 and 127.",
                       true);
  expect_integer_rules(parse_storage_i16, "-32768", "32767", "-32769", "32768",
                       "Storage i16 value must be between -32768 and 32767.", true);
  expect_integer_rules(parse_storage_i32, "-2147483648", "2147483647", "-2147483649", "2147483648",
                       "Storage i32 value must be between -2147483648 and 2147483647.", true);
  expect_integer_rules(parse_storage_i64, "-9223372036854775808", "9223372036854775807", "-9223372036854775809",
                       "9223372036854775808", "Storage i64 value must be a signed 64-bit value.", true);
  expect_integer_rules(parse_storage_i128, "-170141183460469231731687303715884105728",
                       "170141183460469231731687303715884105727", "-170141183460469231731687303715884105729",
                       "170141183460469231731687303715884105728", "Storage i128 value must be a signed 128-bit value.",
                       true);
}

TEST(StorageIntegers, GiveTheExactValues) {
  EXPECT_EQ(parse_storage_u8("+7").value(), 7);
  EXPECT_EQ(parse_storage_i8("-128").value(), -128);
  EXPECT_EQ(parse_storage_i8("-0").value(), 0);
  // Leading zeros do not count towards the size. The magnitude 2147483648 is one more than
  // INT32_MAX, so a parser that reads it as a positive 32-bit number and negates it afterwards
  // would fail here.
  EXPECT_EQ(parse_storage_i32("-0002147483648").value(), INT32_MIN);
  EXPECT_EQ(parse_storage_i64("-9223372036854775808").value(), INT64_MIN);
  EXPECT_EQ(parse_storage_i64("9223372036854775807").value(), INT64_MAX);
  // Comparing inside EXPECT_TRUE needs no way to print a 128-bit value.
  EXPECT_TRUE(parse_storage_u128("340282366920938463463374607431768211455").value() == kUInt128Max);
  EXPECT_TRUE(parse_storage_i128("-170141183460469231731687303715884105728").value() == kInt128Min);
  EXPECT_TRUE(parse_storage_i128("170141183460469231731687303715884105727").value() == kInt128Max);
  EXPECT_TRUE(parse_storage_i128("-5").value() == Int128{-5});
}

}  // namespace
}  // namespace qv
