/*
 * Checks the parsers for the typed fields of a transaction: atomic amounts, coin and ticker names,
 * fixed-width texts and the marketing ad type. The text fields come back padded with spaces to
 * their full width, and the tests compare the padding too. Errors carry the label the caller
 * passes in, or a fixed name for coins, tickers and ad types.
 */
#include "composition/transaction_fields.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

// Four letters and eleven spaces: coin fields are 15 characters wide.
const std::string kBase = "VQZT           ";

TEST(ParseAtomicU64, AcceptsTrimmedDecimalWithOnePlusUpToTheLargestValue) {
  // The largest value is 2^64 - 1. Leading zeros may make the text longer than its 20 digits
  // without counting as an overflow.
  const std::pair<const char*, std::uint64_t> accepted[] = {
      {"0", 0},
      {"007", 7},
      {"+42", 42},
      {" \t42\n", 42},
      {"\xc2\xa0" "42\xe3\x80\x80", 42},  // no-break and ideographic spaces trimmed
      {"18446744073709551615", 18446744073709551615u},
      {"00000000000000000000018446744073709551615", 18446744073709551615u},
  };
  for (const auto& [text, value] : accepted) EXPECT_EQ(parse_atomic_u64(text, "Fee").value(), value) << text;
}

TEST(ParseAtomicU64, RefusesEverythingElseWithTheLabelsOneMessage) {
  // One beyond the largest value fails instead of wrapping to 0, and a minus is refused even
  // before zero. A digit of another script does not count as a digit.
  const char* refused[] = {"", "  ", "+", "-", "++5", "-5", "-0", "1 000", "1.5", "1e8", "0x10",
                           "18446744073709551616", "99999999999999999999", "\xd9\xa3"};  // Arabic-Indic digit three
  for (const char* text : refused) {
    EXPECT_EQ(parse_atomic_u64(text, "Burn amount").error(), "Burn amount must be an unsigned atomic value.") << text;
  }
  // The literal is split so that the 2 is not read as part of the octal escape, and the length of
  // 3 keeps the zero byte in the string.
  EXPECT_EQ(parse_atomic_u64(std::string("4\0" "2", 3), "Fee").error(), "Fee must be an unsigned atomic value.");
  EXPECT_EQ(parse_atomic_u64(std::string(1 << 20, '9'), "Fee").error(), "Fee must be an unsigned atomic value.");
}

TEST(PaddedCoinField, RecognisesTheBaseCoinAndNormalisesEveryOtherAsset) {
  // The base coin is recognised in any case and comes back in its own upper-case spelling, while
  // other names are lowercased.
  EXPECT_EQ(padded_coin_field("vqzt", kBase).value(), kBase);
  EXPECT_EQ(padded_coin_field("  vQzT \n", kBase).value(), kBase);
  EXPECT_EQ(padded_coin_field("Gold", kBase).value(), "gold           ");
  // Inner spaces are dropped before padding: 7 letters and 8 spaces make 15.
  EXPECT_EQ(padded_coin_field("gold bar", kBase).value(), "goldbar        ");
  // The comparison with the base coin comes before inner spaces are dropped, so this gives the
  // lower-case name.
  EXPECT_EQ(padded_coin_field("v q z t", kBase).value(), "vqzt           ");  // not the base coin
  EXPECT_EQ(padded_coin_field("abcdefghijklmno", kBase).value(), "abcdefghijklmno");

  EXPECT_EQ(padded_coin_field(" \t", kBase).error(), "Transfer asset cannot be empty.");
  // Two characters are too few and sixteen too many. A vertical tab inside the name is refused,
  // not dropped as a space is.
  for (const char* bad : {"ab", "abcdefghijklmnop", "gold-bar", "go\x0bld", "caf\xc3\xa9"}) {
    EXPECT_EQ(padded_coin_field(bad, kBase).error(), "Transfer asset must normalize to 3-15 alphanumeric characters.")
        << bad;
  }
}

TEST(PaddedTokenTicker, NormalisesWithoutRecognisingTheBaseCoin) {
  EXPECT_EQ(padded_token_ticker(" My Token 1 ").value(), "mytoken1       ");
  // No base coin is passed in here, so its name is lowercased like any other.
  EXPECT_EQ(padded_token_ticker("VQZT").value(), "vqzt           ");
  for (const char* bad : {"", "ab", "abcdefghijklmnop", "my-token"}) {
    EXPECT_EQ(padded_token_ticker(bad).error(), "Token ticker must normalize to 3-15 alphanumeric characters.") << bad;
  }
  // Case does not matter to this comparison, but one more letter in place of a padding space does.
  EXPECT_TRUE(is_base_coin_identifier("vqzt           ", kBase));
  EXPECT_FALSE(is_base_coin_identifier("vqzta          ", kBase));
}

TEST(PaddedFixedField, TrimsChecksAndPadsToTheWidth) {
  const std::string forty(40, 'k');
  EXPECT_EQ(padded_fixed_field(forty, 40, "Keyword").value(), forty);
  EXPECT_EQ(padded_fixed_field("  shoes \n", 40, "Keyword").value(), "shoes" + std::string(35, ' '));
  // Control characters, quotes and backslashes are ASCII and kept as typed.
  EXPECT_EQ(padded_fixed_field("a\tb\"c\\d\x01", 10, "Keyword").value(), "a\tb\"c\\d\x01  ");

  EXPECT_EQ(padded_fixed_field(forty + "k", 40, "Keyword").error(), "Keyword cannot exceed 40 characters.");
  EXPECT_EQ(padded_fixed_field(" \n ", 40, "Keyword").error(), "Keyword cannot be empty.");
  EXPECT_EQ(padded_fixed_field("caf\xc3\xa9", 40, "Keyword").error(), "Keyword must contain ASCII characters only.");
  // Non-ASCII is reported before the length, also for a huge text.
  EXPECT_EQ(padded_fixed_field(std::string(1 << 20, 'x') + "\xff", 100, "Display location").error(),
            "Display location must contain ASCII characters only.");
  // The same huge text without the stray byte gets the length message.
  EXPECT_EQ(padded_fixed_field(std::string(1 << 20, 'x'), 100, "Display location").error(),
            "Display location cannot exceed 100 characters.");
}

TEST(PaddedOptionalFixedField, AllowsEmptyAndOtherwiseChecksLikeTheFixedField) {
  // A blank text, an error for the required field, gives a field of spaces only.
  EXPECT_EQ(padded_optional_fixed_field("", 100, "NFT description").value(), std::string(100, ' '));
  EXPECT_EQ(padded_optional_fixed_field(" \t ", 5, "NFT description").value(), "     ");
  EXPECT_EQ(padded_optional_fixed_field(" x ", 5, "NFT description").value(), "x    ");
  EXPECT_EQ(padded_optional_fixed_field(std::string(101, 'd'), 100, "NFT description").error(),
            "NFT description cannot exceed 100 characters.");
  EXPECT_EQ(padded_optional_fixed_field("\xe2\x82\xac", 100, "NFT description").error(),
            "NFT description must contain ASCII characters only.");
}

TEST(PaddedMarketingAdType, GivesTheSixCharacterTypes) {
  EXPECT_EQ(padded_marketing_ad_type(" BANNER ").value(), "banner");
  EXPECT_EQ(padded_marketing_ad_type("Social").value(), "social");
  EXPECT_EQ(padded_marketing_ad_type("TEXT").value(), "text  ");
  // Spaces inside the word are not dropped as they are in tickers, so "ban ner" does not become
  // banner.
  for (const char* bad : {"", "video", "text  x", "ban ner", "texts"}) {
    EXPECT_EQ(padded_marketing_ad_type(bad).error(), "Marketing ad type must be banner, social, or text.") << bad;
  }
}

}  // namespace
}  // namespace qv
