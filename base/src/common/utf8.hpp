// UTF-8 validation and lossy decoding.
//
// Valid means well-formed UTF-8 as Unicode defines it: no overlong forms, no surrogates
// (U+D800 to U+DFFF), nothing above U+10FFFF. The lossy form replaces each maximal ill-formed
// subpart by one U+FFFD, the replacement practice shared by the usual decoders (an
// incomplete sequence cut short by a bad byte is one replacement; the bad byte starts over).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qv {

bool is_valid_utf8(std::string_view bytes);
bool is_valid_utf8(std::span<const std::uint8_t> bytes);

// The bytes as text, every ill-formed subpart replaced by U+FFFD (EF BF BD).
std::string utf8_lossy(std::string_view bytes);
std::string utf8_lossy(std::span<const std::uint8_t> bytes);

// One decoded code point and the number of bytes it took, or absent when `bytes` does not
// start with a well-formed sequence. Used by the trimming helpers and the lossy decoder.
struct Utf8CodePoint {
  char32_t value;
  std::size_t length;
};
std::optional<Utf8CodePoint> decode_utf8_code_point(std::string_view bytes);

// Appends the UTF-8 form of `code_point` (which must be a Unicode scalar value).
void append_utf8(std::string& out, char32_t code_point);

// The character a JSON string escape of one letter stands for (`\n` -> newline, `\"` -> quote,
// ...), or nothing for `u` (four hexadecimal digits follow) and for letters JSON does not know.
constexpr std::optional<char> json_single_character_escape(char escape) {
  switch (escape) {
    case '"': return '"';
    case '\\': return '\\';
    case '/': return '/';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return std::nullopt;
  }
}

}  // namespace qv
