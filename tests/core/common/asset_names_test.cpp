/*
 * Pins down how typed asset and collateral names become fixed-width, space-padded identifiers, and
 * which texts are refused. A lenient rule drops characters it does not want, while a strict one
 * drops some white space and refuses other strays. Collateral names may add "_" and a series
 * number, which widens the padded field from 15 to 21 bytes. The canonical checks take stored text
 * and accept it only in the exact form that normalising would give.
 */
#include "common/asset_names.hpp"

#include <gtest/gtest.h>

namespace qv {
namespace {

constexpr std::string_view kBase = "VQZT           ";

// Pads on the right. A text longer than the width would be cut by resize, so callers pass a width
// that is at least the text's length.
std::string padded(std::string_view text, std::size_t width) {
  std::string out(text);
  out.resize(width, ' ');
  return out;
}

TEST(AssetIdentifier, LenientNormalisation) {
  EXPECT_EQ(padded_normalized_asset_identifier("Gold-Coin!"), padded("goldcoin", 15));
  EXPECT_EQ(padded_normalized_asset_identifier("..a,b;c.."), padded("abc", 15));
  EXPECT_EQ(padded_normalized_asset_identifier("caf\xc3\xa9 42"), padded("caf42", 15));
  // Fifteen characters fill the field with no padding. One more is refused below rather than cut,
  // and so is a name with fewer than three characters left after the dropping.
  EXPECT_EQ(padded_normalized_asset_identifier("abcdefghijklmno"), "abcdefghijklmno");
  EXPECT_FALSE(padded_normalized_asset_identifier("ab"));
  EXPECT_FALSE(padded_normalized_asset_identifier("abcdefghijklmnop"));
  EXPECT_FALSE(padded_normalized_asset_identifier("!?-"));
}

TEST(AssetIdentifier, StrictInput) {
  EXPECT_EQ(padded_normalized_asset_input("Gold Coin"), padded("goldcoin", 15));
  EXPECT_EQ(padded_normalized_asset_input("\tGold\r\n\fCoin "), padded("goldcoin", 15));
  EXPECT_FALSE(padded_normalized_asset_input("Gold-Coin"));
  // Vertical tab is not among the white space that the strict rule drops, unlike the tab, line
  // ends, form feed and space above.
  EXPECT_FALSE(padded_normalized_asset_input("Gold\vCoin"));
  // The literal is split because a hex escape takes in every hex digit after it: unsplit, the "C"
  // of "Coin" would join the escape.
  EXPECT_FALSE(padded_normalized_asset_input("Gold\xc2\xa0" "Coin"));
  EXPECT_FALSE(padded_normalized_asset_input("go"));
}

TEST(AssetIdentifier, CanonicalTest) {
  EXPECT_TRUE(is_canonical_padded_asset_identifier(padded("gold42", 15)));
  EXPECT_FALSE(is_canonical_padded_asset_identifier(kBase));
  EXPECT_FALSE(is_canonical_padded_asset_identifier(padded("gold", 16)));
  EXPECT_FALSE(is_canonical_padded_asset_identifier(padded(" gold", 15)));
  EXPECT_FALSE(is_canonical_padded_asset_identifier("gold"));
}

TEST(CollateralName, NamesAndSeriesNumbers) {
  EXPECT_EQ(loan_collateral_asset_name("Dragon_007"), "dragon_007");
  EXPECT_EQ(loan_collateral_asset_name("  Dragon_99999 "), "dragon_99999");
  // The longest accepted form: 15 name characters, "_" and 5 digits make 21, the width of the
  // padded collateral field.
  EXPECT_EQ(loan_collateral_asset_name("abcdefghijklmno_12345"), "abcdefghijklmno_12345");
  // Without "_" the lenient asset rule applies and the result keeps its 15-byte padding.
  EXPECT_EQ(loan_collateral_asset_name("Dragon"), padded("dragon", 15));
  EXPECT_EQ(loan_collateral_asset_name("Dra-gon"), padded("dragon", 15));
  // With "_" present the name part is no longer cleaned up, so "dra-gon_7" fails although
  // "Dra-gon" passes above. The others break the number (zero, six digits, none, a stray sign or
  // letter), the name length (0, 2 or 16) or the limit of one "_".
  for (std::string_view refused : std::initializer_list<std::string_view>{"dragon_0", "dragon_00000", "dragon_123456", "dragon_", "_7", "dr_7",
                                   "dra-gon_7", "dra_gon_7", "dragon_7a", "dragon_+7", "dra gon_7",
                                   "abcdefghijklmnop_1"}) {
    EXPECT_FALSE(loan_collateral_asset_name(refused)) << refused;
  }
}

TEST(CollateralName, PaddedInputAndBaseCoin) {
  EXPECT_EQ(padded_loan_collateral_input("Dragon_1"), padded("dragon_1", 21));
  EXPECT_EQ(padded_loan_collateral_input("Drago_1"), "drago_1" + std::string(14, ' '));
  EXPECT_EQ(padded_loan_collateral_input("Drago"), "drago" + std::string(16, ' '));
  EXPECT_FALSE(padded_loan_collateral_input("dragon_0"));

  // The base coin matches in any letter case and comes out in its upper-case spelling. A series
  // number or an extra letter makes it an ordinary lower-case name again.
  EXPECT_EQ(padded_loan_collateral_input_or_base("vqzt", kBase), padded("VQZT", 21));
  EXPECT_EQ(padded_loan_collateral_input_or_base("  VqZt ", kBase), padded("VQZT", 21));
  EXPECT_EQ(padded_loan_collateral_input_or_base("vqzt_1", kBase), padded("vqzt_1", 21));
  EXPECT_EQ(padded_loan_collateral_input_or_base("vqztx", kBase), padded("vqztx", 21));
}

TEST(CollateralName, CanonicalTest) {
  EXPECT_TRUE(is_canonical_loan_collateral_or_base(padded("VQZT", 21), kBase));
  EXPECT_TRUE(is_canonical_loan_collateral_or_base(padded("dragon_007", 21), kBase));
  EXPECT_TRUE(is_canonical_loan_collateral_or_base(padded("dragon", 21), kBase));
  // The base coin has one canonical spelling, so its lower-case form is refused even at the right
  // width.
  EXPECT_FALSE(is_canonical_loan_collateral_or_base(padded("vqzt", 21), kBase));
  EXPECT_FALSE(is_canonical_loan_collateral_or_base(padded("dragon_007", 20), kBase));
  EXPECT_FALSE(is_canonical_loan_collateral_or_base(padded("dragon_007", 22), kBase));
  EXPECT_FALSE(is_canonical_loan_collateral_or_base(padded("Dragon_007", 21), kBase));
  EXPECT_FALSE(is_canonical_loan_collateral_or_base(padded(" dragon", 21), kBase));
}

}  // namespace
}  // namespace qv
