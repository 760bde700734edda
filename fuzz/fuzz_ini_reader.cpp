// The core settings reader on arbitrary bytes: it answers a document or an error text, and an
// accepted document keeps the promises its callers read it by: a section given twice is one
// section, names and keys carry no surrounding white space, and `value` answers the first
// entry of a key.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/ini_reader.hpp"
#include "fuzz_check.hpp"

using qv::fuzzing::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto document = qv::parse_ini_text(text);
  if (!document) {
    check(!document.error().empty());
    return 0;
  }
  const auto trimmed = [](std::string_view name) {
    return name.empty() || (name.front() != ' ' && name.front() != '\t' && name.back() != ' ' && name.back() != '\t');
  };
  for (const qv::IniSection& section : document->sections) {
    const qv::IniSection* found = document->section(section.name);
    check(found == &section);
    check(trimmed(section.name));
    for (const qv::IniEntry& entry : section.entries) {
      check(trimmed(entry.key));
      const auto value = document->value(section.name, entry.key);
      check(value.has_value());
      // The first entry of that key in the first section of that name.
      const qv::IniEntry* first = nullptr;
      for (const qv::IniEntry& candidate : found->entries) {
        if (candidate.key == entry.key) {
          first = &candidate;
          break;
        }
      }
      check(first != nullptr && *value == first->value);
    }
  }
  return 0;
}
