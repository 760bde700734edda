/*
 * Reads INI text without building a parsed model: each lookup scans the text again from the top.
 * The line views point into the caller's text, so that text must outlive them, while the lookups
 * return owned strings. ini_value splits the text, trims each line, and tests it for a header
 * before testing for a comment or a key, and bool_ini_value interprets what it finds.
 */
#include "wallet_app/wallet_files/ini_text.hpp"

namespace qv {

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
    // After an unterminated last line this passes the size and ends the loop. For "a\n" it gives
    // 2, which equals the size, so no empty line follows.
    start = end + 1;
  }
  return lines;
}

std::optional<std::string_view> ini_header_name(std::string_view line) {
  // The size test comes first because front() and back() are undefined on an empty view. "[]" is a
  // header with an empty name.
  if (line.size() >= 2 && line.front() == '[' && line.back() == ']') return line.substr(1, line.size() - 2);
  return std::nullopt;
}

bool ini_is_comment(std::string_view line) { return !line.empty() && (line.front() == '#' || line.front() == ';'); }

std::optional<IniKeyLine> ini_key_line(std::string_view line) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return IniKeyLine{trim_white_space(line.substr(0, equals)), line.substr(equals + 1)};
}

std::string strip_ini_quotes(std::string_view raw_value) {
  std::string_view value = trim_white_space(raw_value);
  // The order matters: '"x"' loses only its single quotes, because the double-quote pass has
  // already run.
  for (const char quote : {'"', '\''}) {
    while (!value.empty() && value.front() == quote) value.remove_prefix(1);
    while (!value.empty() && value.back() == quote) value.remove_suffix(1);
  }
  return std::string(value);
}

std::optional<std::string> ini_value(std::string_view text, std::string_view section, std::string_view key) {
  bool inside = false;
  for (const std::string_view raw_line : ini_lines(text)) {
    const std::string_view line = trim_white_space(raw_line);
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
