#include "common/text.hpp"

#include "common/utf8.hpp"

namespace qv {

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_leading_white_space(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const auto code_point = decode_utf8_code_point(text.substr(start));
    if (!code_point || !is_unicode_white_space(code_point->value)) break;
    start += code_point->length;
  }
  return text.substr(start);
}

std::string_view trim_trailing_white_space(std::string_view text) {
  // An ASCII byte is always a code point of its own, so trailing ASCII is judged from the
  // back; the usual case, text ending in ASCII, never walks the whole text.
  while (!text.empty() && static_cast<unsigned char>(text.back()) < 0x80) {
    if (!is_unicode_white_space(static_cast<char32_t>(text.back()))) return text;
    text.remove_suffix(1);
  }
  // Walk forward so that only whole, valid code points are judged; the end is the end of the
  // last one that is not white space (an invalid byte counts as content).
  std::size_t end = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto code_point = decode_utf8_code_point(text.substr(i));
    const std::size_t length = code_point ? code_point->length : 1;
    if (!code_point || !is_unicode_white_space(code_point->value)) end = i + length;
    i += length;
  }
  return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) {
  return trim_trailing_white_space(trim_leading_white_space(text));
}

std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_to_lower(c);
  return out;
}

std::string ascii_uppercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_to_upper(c);
  return out;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_to_lower(a[i]) != ascii_to_lower(b[i])) return false;
  }
  return true;
}

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::string pad_right(std::string_view text, std::size_t width) {
  std::string out(text);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

std::string excerpt_for_message(std::string_view text, std::size_t limit) {
  std::size_t end = 0;
  for (std::size_t count = 0; count < limit && end < text.size(); ++count) {
    const auto code_point = decode_utf8_code_point(text.substr(end));
    end += code_point ? code_point->length : 1;
  }
  std::string out(text.substr(0, end));
  if (end < text.size()) out += "\u2026";
  return out;
}

}  // namespace qv
