#include "wallet_app/wallet_files/ini_text.hpp"

#include <cstdint>

namespace qv {
namespace {

// Decodes the UTF-8 character at the front of `text`; invalid bytes count as one byte of
// code point 0xFFFD, which is never white space.
std::uint32_t code_point_at(std::string_view text, std::size_t& length) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  length = 1;
  if (lead < 0x80) return lead;
  std::size_t extra = 0;
  std::uint32_t value = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    value = lead & 0x07;
  } else {
    return 0xFFFD;
  }
  if (text.size() <= extra) return 0xFFFD;
  for (std::size_t i = 1; i <= extra; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0xFFFD;
    value = (value << 6) | (byte(i) & 0x3F);
  }
  length = extra + 1;
  return value;
}

bool is_white_space(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Length of the character that ends at `end` (exclusive), found by stepping back over
// continuation bytes.
std::size_t last_character_start(std::string_view text) {
  std::size_t start = text.size() - 1;
  for (int steps = 0; steps < 3 && start > 0 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80; ++steps) {
    --start;
  }
  return start;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::vector<std::string_view> ini_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::string_view trim_ini_whitespace(std::string_view text) {
  while (!text.empty()) {
    std::size_t length = 0;
    if (!is_white_space(code_point_at(text, length))) break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    const std::size_t start = last_character_start(text);
    std::size_t length = 0;
    const std::uint32_t c = code_point_at(text.substr(start), length);
    if (start + length != text.size() || !is_white_space(c)) break;
    text.remove_suffix(length);
  }
  return text;
}

std::optional<std::string_view> ini_header_name(std::string_view line) {
  if (line.size() >= 2 && line.front() == '[' && line.back() == ']') return line.substr(1, line.size() - 2);
  return std::nullopt;
}

bool ini_is_comment(std::string_view line) { return !line.empty() && (line.front() == '#' || line.front() == ';'); }

std::optional<IniKeyLine> ini_key_line(std::string_view line) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return IniKeyLine{trim_ini_whitespace(line.substr(0, equals)), line.substr(equals + 1)};
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

std::string strip_ini_quotes(std::string_view raw_value) {
  std::string_view value = trim_ini_whitespace(raw_value);
  for (const char quote : {'"', '\''}) {
    while (!value.empty() && value.front() == quote) value.remove_prefix(1);
    while (!value.empty() && value.back() == quote) value.remove_suffix(1);
  }
  return std::string(value);
}

std::optional<std::string> ini_value(std::string_view text, std::string_view section, std::string_view key) {
  bool inside = false;
  for (const std::string_view raw_line : ini_lines(text)) {
    const std::string_view line = trim_ini_whitespace(raw_line);
    if (const auto name = ini_header_name(line)) {
      inside = equals_ignoring_ascii_case(*name, section);
      continue;
    }
    if (!inside || line.empty() || ini_is_comment(line)) continue;
    const auto key_line = ini_key_line(line);
    if (key_line && equals_ignoring_ascii_case(key_line->key, key)) return strip_ini_quotes(key_line->value);
  }
  return std::nullopt;
}

bool bool_ini_value(std::string_view text, std::string_view section, std::string_view key, bool fallback) {
  const auto value = ini_value(text, section, key);
  if (!value) return fallback;
  return equals_ignoring_ascii_case(*value, "1") || equals_ignoring_ascii_case(*value, "yes") ||
         equals_ignoring_ascii_case(*value, "true");
}

}  // namespace qv
