// The key-image painter: a text (in practice a cipher container text) painted as the
// symbol colours of a 350 x 350 RGBA picture.
//
// The payload is the text's byte length as four decimal digits followed by the text,
// repeated until it fills the 3,850 pixels of the eleven key rows 0, 35, ..., 315, 349
// (symbol k * 350 + x in column x of key row k). Every other row shades linearly, in single
// precision, between the key rows above and below it. Stored key images rely on all of it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::encryption::images {

inline constexpr std::uint32_t kPictureSide = 350;
inline constexpr std::array<std::uint32_t, 11> kKeyRows = {0, 35, 70, 105, 140, 175, 210, 245, 280, 315, 349};
inline constexpr std::size_t kSymbolCapacity = kKeyRows.size() * kPictureSide;  // 3,850
inline constexpr std::size_t kMaxTextSize = kSymbolCapacity - 4;                 // 3,846

// Paints `text` and answers the Base64 text of the PNG file, or absent (a text longer than
// 3,846 bytes, a caller's logo without opacity, width and height, or a PNG encoding failure,
// which is also written to standard error as "Error encoding image: <description>").
//
// `orientation`: "h" as painted, "v" a quarter turn clockwise, "h2" flipped top to bottom,
// "v2" transposed; any other text as "h". `logo`: "ethereum", "bitcoin" or "cardano" for a
// built-in 32 x 32 emblem, Base64 of a picture of the caller's, anything else for none.
// The three `unused` numbers are accepted for callers that pass them and have no effect.
std::optional<std::string> create_img(std::string_view text, std::string_view orientation, std::string_view logo,
                                      std::optional<std::int64_t> unused_first = std::nullopt,
                                      std::optional<std::int64_t> unused_second = std::nullopt,
                                      std::optional<std::int64_t> unused_third = std::nullopt,
                                      std::optional<std::uint8_t> opacity = std::nullopt,
                                      std::optional<std::uint32_t> logo_width = std::nullopt,
                                      std::optional<std::uint32_t> logo_height = std::nullopt);

}  // namespace qv::encryption::images
