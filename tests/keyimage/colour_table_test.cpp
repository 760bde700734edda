/*
 * Checks the symbol colour table from three sides: its frozen entries equal the adjustment of the
 * base colours, no two of them agree or match the fallback grey, and the lookups from symbol to
 * colour and back undo each other. The tests share no state and read only the tables and functions
 * of the mappings namespace.
 */
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "char_mappings/maps.hpp"

namespace mappings = qv::char_mappings::maps::mappings;

namespace {

TEST(SymbolColours, FrozenTableEqualsTheSinglePrecisionAdjustmentOfTheBaseColours) {
  for (std::size_t i = 0; i < mappings::kSymbolCount; ++i) {
    EXPECT_EQ(mappings::adjust_colour(mappings::kBaseColours[i]), mappings::kSymbolColours[i])
        << "symbol " << mappings::kSymbols[i];
  }
}

TEST(SymbolColours, AreDistinctAndNeverTheFallbackGrey) {
  std::set<std::tuple<int, int, int>> seen;
  for (const auto& colour : mappings::kSymbolColours) {
    EXPECT_NE(colour, mappings::kFallbackGrey);
    EXPECT_TRUE(seen.emplace(colour.red, colour.green, colour.blue).second);
  }
}

TEST(SymbolColours, LookupBothWaysCoversExactlyTheAlphabet) {
  for (int c = 0; c < 256; ++c) {
    const char symbol = static_cast<char>(c);
    const auto colour = mappings::get_color(symbol);
    const bool in_alphabet = mappings::kSymbols.find(symbol) != std::string_view::npos;
    ASSERT_EQ(colour.has_value(), in_alphabet) << c;
    if (colour) {
      EXPECT_EQ(mappings::numbers_to_letter(colour->red, colour->green, colour->blue), symbol);
    }
  }
  EXPECT_EQ(mappings::numbers_to_letter(199, 199, 199), std::nullopt);
  const auto a = *mappings::get_color('A');
  // Flipping the lowest bit of blue moves the colour by one step, so a lookup that settled for the
  // nearest colour would fail here.
  EXPECT_EQ(mappings::numbers_to_letter(a.red, a.green, static_cast<std::uint8_t>(a.blue ^ 1)), std::nullopt);
}

}  // namespace
