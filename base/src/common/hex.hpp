// Hexadecimal text of byte strings.
//
// Every hexadecimal text the wallet writes (digests, keys, signatures, address forms) uses
// lowercase digits. Every one it reads may use either case and must have an even length.
// The decoder's complaints are shown to the user after a caller's prefix, so their wording
// is fixed: "Odd number of digits" (checked before any character is looked at) and
// "Invalid character '<c>' at position <n>" for the first byte, from the left, that is not a
// hexadecimal digit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace qv {

// Two lowercase digits per byte.
std::string hex_encode(std::span<const std::uint8_t> bytes);
std::string hex_encode(std::string_view bytes);

// The bytes of an even-length text of hexadecimal digits of either case, or the decoder's
// complaint. The empty text decodes to no bytes.
Result<std::vector<std::uint8_t>> hex_decode(std::string_view text);

// Exactly N bytes of hexadecimal, or absent (wrong length or not hexadecimal).
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> hex_decode_array(std::string_view text) {
  if (text.size() != 2 * N) return std::nullopt;
  auto bytes = hex_decode(text);
  if (!bytes) return std::nullopt;
  std::array<std::uint8_t, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = (*bytes)[i];
  return out;
}

// True for 0-9, a-f and A-F.
constexpr bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The quoted form of one byte, read as a Latin-1 character, that the decoder's
// "Invalid character" text embeds: 'g', '\'' , '\\', '\n', '\u{7f}', 'é'.
std::string quoted_latin1_character(std::uint8_t byte);

}  // namespace qv
