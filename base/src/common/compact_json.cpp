/*
 * Appends JSON strings and integers of up to 128 bits to a caller's buffer. The signed writer puts
 * the minus sign and leaves the magnitude to the unsigned one; the decimal_text overloads run the
 * same writers on an empty string.
 */
#include "common/compact_json.hpp"

#include <array>

namespace qv {

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  out.push_back('"');
  // Start of the bytes not yet copied. Each escape first flushes the run before it, then moves
  // this past the escaped byte.
  std::size_t clean_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
    // Copy the run of bytes that need no escape in one go.
    out.append(text.data() + clean_start, i - clean_start);
    clean_start = i + 1;
    switch (byte) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case 0x08: out.append("\\b"); break;
      case 0x09: out.append("\\t"); break;
      case 0x0A: out.append("\\n"); break;
      case 0x0C: out.append("\\f"); break;
      case 0x0D: out.append("\\r"); break;
      default: {
        const char escape[6] = {'\\', 'u', '0', '0', kHexDigits[byte >> 4], kHexDigits[byte & 0x0F]};
        out.append(escape, sizeof escape);
      }
    }
  }
  // The run after the last escape, or the whole text when nothing needed one.
  out.append(text.data() + clean_start, text.size() - clean_start);
  out.push_back('"');
}

void append_json_unsigned(std::string& out, UInt128 value) {
  // The largest value has 39 digits, so 40 places suffice. Digits come lowest first and fill the
  // array from its end.
  std::array<char, 40> digits{};
  std::size_t start = digits.size();
  // The test stands at the end so that 0 still writes one digit.
  do {
    digits[--start] = static_cast<char>('0' + static_cast<int>(value % 10));
    value /= 10;
  } while (value != 0);
  out.append(digits.data() + start, digits.size() - start);
}

void append_json_signed(std::string& out, Int128 value) {
  if (value < 0) {
    out.push_back('-');
    // Negate in unsigned arithmetic so that the smallest value has a magnitude too.
    append_json_unsigned(out, UInt128{0} - static_cast<UInt128>(value));
  } else {
    append_json_unsigned(out, static_cast<UInt128>(value));
  }
}

std::string decimal_text(UInt128 value) {
  std::string text;
  append_json_unsigned(text, value);
  return text;
}

std::string decimal_text(Int128 value) {
  std::string text;
  append_json_signed(text, value);
  return text;
}

}  // namespace qv
