/*
 * Converts bytes to lowercase hex, and hex of either case back to bytes. Decoding checks the
 * length first, then reads from the left and stops at the first bad digit, which
 * quoted_latin1_character makes readable for the error text.
 */
#include "common/hex.hpp"

#include "common/utf8.hpp"

namespace qv {
namespace {

constexpr char kDigits[] = "0123456789abcdef";

// Gives 0 to 15, or -1 for any other character; test the sign before shifting the result.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string hex_encode(std::span<const std::uint8_t> bytes) {
  std::string text(bytes.size() * 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 0x0F];
  }
  return text;
}

std::string hex_encode(std::string_view bytes) {
  return hex_encode(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string quoted_latin1_character(std::uint8_t byte) {
  std::string out = "'";
  switch (byte) {
    case '\0': out += "\\0"; break;
    case '\t': out += "\\t"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\'': out += "\\'"; break;
    case '\\': out += "\\\\"; break;
    default:
      // Control characters (C0, DEL, C1) and the invisible soft hyphen are written as their
      // code point so that the message stays readable.
      if (byte < 0x20 || (byte >= 0x7F && byte <= 0x9F) || byte == 0xAD) {
        out += "\\u{";
        if (byte >= 0x10) out.push_back(kDigits[byte >> 4]);
        out.push_back(kDigits[byte & 0x0F]);
        out += "}";
      } else {
        // The byte itself serves as the code point, so 0xE9 goes in as U+00E9 even if it was part
        // of a longer UTF-8 character.
        append_utf8(out, static_cast<char32_t>(byte));
      }
  }
  out += "'";
  return out;
}

Result<std::vector<std::uint8_t>> hex_decode(std::string_view text) {
  // Judged before any digit, so "xyz" reports its odd length and not the x.
  if (text.size() % 2 != 0) return fail("Odd number of digits");
  std::vector<std::uint8_t> bytes(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = hex_value(text[i]);
    if (high < 0) {
      return fail("Invalid character " + quoted_latin1_character(static_cast<std::uint8_t>(text[i])) + " at position " +
                  std::to_string(i));
    }
    const int low = hex_value(text[i + 1]);
    if (low < 0) {
      // Positions count bytes from 0: "0g" names 'g' at position 1.
      return fail("Invalid character " + quoted_latin1_character(static_cast<std::uint8_t>(text[i + 1])) +
                  " at position " + std::to_string(i + 1));
    }
    bytes[i / 2] = static_cast<std::uint8_t>((high << 4) | low);
  }
  return bytes;
}

}  // namespace qv
