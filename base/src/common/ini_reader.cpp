/*
 * Cuts the text into lines and turns each one into a change of current section or an entry
 * appended to that section. A value goes through parse_value, which strips quotes and hands each
 * backslash to append_escape. Those two report faults without a position, and the line loop adds
 * the line number. The first fault ends the parse, so a caller gets a whole document or none.
 * Lookups afterwards scan the finished vectors.
 */
#include "common/ini_reader.hpp"

#include <unordered_map>

#include "common/hex.hpp"
#include "common/text.hpp"
#include "common/user_file.hpp"
#include "common/utf8.hpp"

namespace qv {

// The pointer refers into `sections` and is valid only while that vector is left unchanged.
const IniSection* IniDocument::section(std::string_view name) const {
  for (const IniSection& candidate : sections) {
    if (candidate.name == name) return &candidate;
  }
  return nullptr;
}

// The view borrows the entry's string, so the document must outlive it. A key written with nothing
// after '=' answers an empty view, which differs from an absent key.
std::optional<std::string_view> IniDocument::value(std::string_view section_name, std::string_view key) const {
  const IniSection* found = section(section_name);
  if (found == nullptr) return std::nullopt;
  for (const IniEntry& entry : found->entries) {
    if (entry.key == key) return std::string_view(entry.value);
  }
  return std::nullopt;
}

namespace {

std::string line_error(std::size_t line_number, std::string_view what) {
  return "line " + std::to_string(line_number) + ": " + std::string(what);
}

// Decodes the escape that starts after the backslash at `text[position]`; moves `position`
// past it.
Result<void> append_escape(std::string_view text, std::size_t& position, std::string& out) {
  if (position >= text.size()) return fail(std::string("backslash at the end of a value"));
  const char c = text[position++];
  switch (c) {
    case '\\': case '"': case '\'': case ';': case '#': case '=': case ':': out.push_back(c); return {};
    case '0': out.push_back('\0'); return {};
    case 'a': out.push_back('\a'); return {};
    case 'b': out.push_back('\b'); return {};
    case 't': out.push_back('\t'); return {};
    case 'r': out.push_back('\r'); return {};
    case 'n': out.push_back('\n'); return {};
    case 'x': {
      // `position` is already past the 'x' and never beyond the end, so the subtraction cannot
      // wrap.
      if (text.size() - position < 4) return fail(std::string("incomplete \\x escape"));
      char32_t code_point = 0;
      for (int i = 0; i < 4; ++i) {
        const char digit = text[position++];
        if (!is_hex_digit(digit)) return fail(std::string("invalid \\x escape"));
        // Setting bit 0x20 lowers a letter: 'A' (0x41) becomes 'a' (0x61) and gives 10. This
        // relies on the digit check just before. For \x00e9 the nibbles 0, 0, 14, 9 add up to 233.
        const int nibble = digit <= '9' ? digit - '0' : (digit | 0x20) - 'a' + 10;
        code_point = code_point * 16 + static_cast<char32_t>(nibble);
      }
      // Surrogates have no UTF-8 form. A pair of them is refused too, not joined, so a character
      // above U+FFFF has to stand in the file unescaped.
      if (code_point >= 0xD800 && code_point <= 0xDFFF) return fail(std::string("invalid \\x escape"));
      append_utf8(out, code_point);
      return {};
    }
    default: return fail(std::string("unknown escape \\") + c);
  }
}

// Expects `raw` already trimmed. Because trimming comes before decoding, white space written as an
// escape, such as a final \t, stays in the value.
Result<std::string> parse_value(std::string_view raw) {
  std::string value;
  std::size_t position = 0;
  if (!raw.empty() && (raw.front() == '"' || raw.front() == '\'')) {
    const char quote = raw.front();
    position = 1;
    for (;;) {
      if (position >= raw.size()) return fail(std::string("unterminated quoted value"));
      const char c = raw[position++];
      // An escaped quote never reaches this test, since append_escape consumes it. The other kind
      // of quote is ordinary text here.
      if (c == quote) break;
      if (c == '\\') {
        auto escaped = append_escape(raw, position, value);
        if (!escaped) return fail(escaped.error());
      } else {
        value.push_back(c);
      }
    }
    const std::string_view rest = trim_white_space(raw.substr(position));
    if (!rest.empty() && rest.front() != ';' && rest.front() != '#') {
      return fail(std::string("unexpected text after a quoted value"));
    }
    return value;
  }
  // Without an opening quote, ';' and '#' do not start a comment: "a = 1 ; b" has the value "1 ;
  // b".
  while (position < raw.size()) {
    const char c = raw[position++];
    if (c == '\\') {
      auto escaped = append_escape(raw, position, value);
      if (!escaped) return fail(escaped.error());
    } else {
      value.push_back(c);
    }
  }
  return value;
}

}  // namespace

Result<IniDocument> parse_ini_text(std::string_view text) {
  if (!is_valid_utf8(text)) return fail(std::string("stream did not contain valid UTF-8"));
  // Left in place, the mark would hide a '[' on the first line or become part of the first key.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

  IniDocument document;
  // Entries go to the section at `current_index` of `document.sections`. An index, not a
  // pointer: the vector grows. Sections are indexed by name: a file of many sections must
  // not cost a scan per header. Entries before the first header belong to the section with
  // the empty name, which a "[]" header continues like any repeated section, so that one
  // name never stands for two sections.
  std::unordered_map<std::string, std::size_t> section_index;
  // The current vector size is the index a new name would get; for a known name try_emplace
  // changes nothing and the earlier index is returned.
  const auto section_named = [&](std::string name) {
    const auto [found, added] = section_index.try_emplace(name, document.sections.size());
    if (added) document.sections.push_back(IniSection{std::move(name), {}});
    return found->second;
  };
  // Marks that no header has been seen yet. The unnamed section is created only when an entry
  // needs it, so it does not appear in files without one.
  constexpr std::size_t kNoSection = static_cast<std::size_t>(-1);
  std::size_t current_index = kNoSection;
  std::size_t line_number = 0;
  while (!text.empty()) {
    ++line_number;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline is still read, and a final newline adds no extra line.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim_white_space(line);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;

    if (line.front() == '[') {
      const std::size_t close = line.find(']');
      if (close == std::string_view::npos) return fail(line_error(line_number, "section header without ']'"));
      const std::string_view after = trim_white_space(line.substr(close + 1));
      if (!after.empty() && after.front() != ';' && after.front() != '#') {
        return fail(line_error(line_number, "unexpected text after a section header"));
      }
      // The first ']' closes the name, so a name cannot contain one. In "[ab]" `close` is 3 and
      // the name is the 2 characters from index 1.
      current_index = section_named(std::string(trim_white_space(line.substr(1, close - 1))));
      continue;
    }

    // Only the first '=' separates: "a=b=c" gives key "a" and value "b=c". Quotes and backslashes
    // in a key are kept literally.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return fail(line_error(line_number, "expected '=' after a key"));
    const std::string_view key = trim_white_space(line.substr(0, equals));
    if (key.empty()) return fail(line_error(line_number, "empty key"));
    auto value = parse_value(trim_white_space(line.substr(equals + 1)));
    if (!value) return fail(line_error(line_number, value.error()));
    if (current_index == kNoSection) current_index = section_named(std::string());
    document.sections[current_index].entries.push_back(IniEntry{std::string(key), std::move(*value)});
  }
  return document;
}

Result<IniDocument> read_ini_file(const std::filesystem::path& path) {
  // The same bounded read as other files the user names: a FIFO, a device or a huge file
  // must not hang or exhaust the process.
  auto bytes = read_user_file(path);
  if (!bytes) return tl::unexpected(bytes.error());
  // The document holds its own strings, so it may outlive `bytes`.
  return parse_ini_text(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

}  // namespace qv
