// Line rules shared by every reader and rewriter of the GUI's part of settings.ini.
//
// The text is split at line feeds (a carriage return before the line feed is dropped; the
// empty remainder after a final line feed is no line). Each line is judged trimmed of
// Unicode white space: "[name]" is a section header (the name between the brackets is not
// trimmed and is compared ignoring ASCII case), a line starting with '#' or ';' is a comment,
// and a key line splits at its first '=' (the key trimmed, compared ignoring ASCII case).
// There are no comments at the end of a line: whatever follows the '=' is the value.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.hpp"

namespace qv {

// The lines of `text` by the rule above, without their line ends.
std::vector<std::string_view> ini_lines(std::string_view text);

// The section name of a header line (already trimmed), or nothing for any other line.
std::optional<std::string_view> ini_header_name(std::string_view trimmed_line);

bool ini_is_comment(std::string_view trimmed_line);

// The key and the raw value of a key line (split at its first '='), or nothing for a line
// without '='. The key is trimmed; the value is as written.
struct IniKeyLine {
  std::string_view key;
  std::string_view value;
};
std::optional<IniKeyLine> ini_key_line(std::string_view trimmed_line);

// A value as written, trimmed, stripped of every leading and trailing double quote, then of
// every leading and trailing single quote. Inner quotes and backslashes stay.
std::string strip_ini_quotes(std::string_view raw_value);

// The first value of `key` inside `section` (both compared ignoring ASCII case), or nothing.
// An empty value is still a value.
std::optional<std::string> ini_value(std::string_view text, std::string_view section, std::string_view key);

// The value read as a flag: "1", "yes" and "true" (any ASCII case) are true, every other
// present value false, an absent key `fallback`.
bool bool_ini_value(std::string_view text, std::string_view section, std::string_view key, bool fallback);

}  // namespace qv
