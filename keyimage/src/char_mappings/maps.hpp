// The colours of the 65 key-image symbols: the Base64 alphabet and its padding "=".
//
// Each symbol has a base colour that passes once through a fixed saturation, contrast and
// brightness adjustment; only the adjusted colour is ever painted or looked up. The
// adjusted colours are frozen below as literals: they were computed in single precision,
// and a compiler that evaluated the formula differently (extended precision, fused
// multiply-add) must never change the colours that stored key images carry. The test of
// this table recomputes every entry from the base colours and the three constants.
//
// Promised: the 65 colours are pairwise distinct and none equals the fallback grey
// (199, 199, 199) that the painter uses for a character outside the alphabet.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qv::char_mappings::maps::mappings {

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The symbols in table order.
inline constexpr std::string_view kSymbols = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
inline constexpr std::size_t kSymbolCount = 65;
static_assert(kSymbols.size() == kSymbolCount);

// Colour of a character that is not a symbol.
inline constexpr Rgb kFallbackGrey{199, 199, 199};

// The adjustment: each channel c of a base colour with channel mean m becomes
// ((c - m) * kSaturation + m - 128) * kContrast + 128 - kDarken, in single precision,
// rounded half away from zero and clamped to 0..255.
inline constexpr float kSaturation = 1.2f;
inline constexpr float kContrast = 1.15f;
inline constexpr float kDarken = 12.0f;

extern const std::array<Rgb, kSymbolCount> kBaseColours;
// The adjusted colours actually painted and matched, frozen.
extern const std::array<Rgb, kSymbolCount> kSymbolColours;

// Applies the adjustment to one base colour. Used only to check the frozen table.
Rgb adjust_colour(Rgb base);

// The symbol colour of `symbol`, or absent for a character outside the alphabet.
std::optional<Rgb> get_color(char symbol);

// The symbol whose colour is exactly (red, green, blue), or absent.
std::optional<char> numbers_to_letter(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

}  // namespace qv::char_mappings::maps::mappings
