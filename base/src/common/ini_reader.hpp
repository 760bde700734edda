// The reader of the core settings file: a small INI grammar with quotes and escapes.
//
// - The file is read whole and must be UTF-8; a leading byte-order mark is skipped.
// - Lines end in "\n" (a "\r" before it is dropped). Blank lines and lines whose first
//   non-blank character is ';' or '#' are comments.
// - "[name]" opens a section; the name is trimmed. Entries before the first section belong
//   to the section with the empty name, which callers do not read; a "[]" header continues
//   it, so one name never stands for two sections.
// - "key = value": key and value are trimmed of white space. A value that starts with a
//   double or single quote runs to the matching closing quote, and only white space or a
//   comment may follow it. A backslash in a value starts an escape: \\ \" \' \0 \a \b \t
//   \r \n \; \# \= \: and \xHHHH (four hexadecimal digits, one code point); any other
//   escape, and a backslash at the end of a line, is a syntax error.
// - Names are compared exactly. A section given twice continues the first one; a key given
//   twice keeps both entries in file order, and `value` answers the first.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace qv {

struct IniEntry {
  std::string key;
  std::string value;
};

struct IniSection {
  std::string name;
  std::vector<IniEntry> entries;  // file order
};

class IniDocument {
 public:
  const IniSection* section(std::string_view name) const;
  // The first value of `key` in `section`, or nothing when either is absent.
  std::optional<std::string_view> value(std::string_view section, std::string_view key) const;

  std::vector<IniSection> sections;  // file order; one section per name
};

// Parses INI text. Syntax errors read "line <n>: <what>".
Result<IniDocument> parse_ini_text(std::string_view text);

// Reads and parses a file; a file that cannot be read gives the system's error text.
Result<IniDocument> read_ini_file(const std::filesystem::path& path);

}  // namespace qv
