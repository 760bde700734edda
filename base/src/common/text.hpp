// Small text rules shared by every field check and every reader of fixed-width fields.
//
// White space is the Unicode White_Space set (tab to carriage return, space, U+0085, the
// no-break space, U+1680, U+2000 to U+200A, the line and paragraph separators, U+202F,
// U+205F and the ideographic space), not only ASCII blanks: a no-break space pasted into a
// field must not survive trimming. Bytes that are not valid UTF-8 are never white space.
//
// ASCII case rules touch only A-Z and a-z; every other byte is left alone.
#pragma once

#include <string>
#include <string_view>

namespace qv {

bool is_unicode_white_space(char32_t code_point);

// Views into `text` without the white space at both ends, at the start, or at the end.
std::string_view trim_white_space(std::string_view text);
std::string_view trim_leading_white_space(std::string_view text);
std::string_view trim_trailing_white_space(std::string_view text);

constexpr char ascii_to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char ascii_to_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_alphanumeric(char c) { return is_ascii_letter(c) || is_ascii_digit(c); }

std::string ascii_lowercase(std::string_view text);
std::string ascii_uppercase(std::string_view text);

// Same byte length and equal byte for byte after ASCII-lowercasing both.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// True when every byte is below 0x80.
bool is_ascii(std::string_view text);

// `text` left-aligned and filled with spaces on the right up to `width` bytes; a longer text
// is returned unchanged.
std::string pad_right(std::string_view text, std::size_t width);

// Outside text as an error text may quote it: the first `limit` characters (UTF-8 code
// points; a byte that starts none counts as one) followed by "…" when anything was cut, so a
// huge name or value is never echoed back whole.
inline constexpr std::size_t kQuotedTextLimit = 100;
std::string excerpt_for_message(std::string_view text, std::size_t limit = kQuotedTextLimit);

}  // namespace qv
