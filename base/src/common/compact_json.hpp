// The compact JSON writer whose output is hashed.
//
// A transaction hash is the Skein-256 digest of a record's compact JSON text, so every byte
// this writer produces is part of the chain's consensus and must never change: no white
// space, integers in plain decimal (128-bit values too, unquoted), booleans as the literals
// true and false, and strings escaped byte by byte with exactly this set:
//   "  -> \"      \  -> \\      0x08 -> \b   0x09 -> \t   0x0A -> \n   0x0C -> \f   0x0D -> \r
//   every other byte below 0x20 -> \u00xx with lowercase hexadecimal digits
// Every other byte, the solidus, 0x7F and each byte of a multi-byte UTF-8 character
// included, is written unchanged. The writer does not judge UTF-8: the texts it is given
// come from the JSON reader or from the payload decoder, which both admit only valid UTF-8.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace qv {

// 128-bit integers of the storage values. GCC and clang provide them; the strict C++ mode
// does not count them as std::integral, so they get their own overloads.
using UInt128 = unsigned __int128;
using Int128 = __int128;

inline constexpr UInt128 kUInt128Max = ~UInt128{0};
inline constexpr Int128 kInt128Max = static_cast<Int128>(kUInt128Max >> 1);
inline constexpr Int128 kInt128Min = -kInt128Max - 1;

void append_json_string(std::string& out, std::string_view text);
void append_json_unsigned(std::string& out, UInt128 value);
void append_json_signed(std::string& out, Int128 value);
inline void append_json_bool(std::string& out, bool value) { out.append(value ? "true" : "false"); }

template <std::integral T>
  requires(!std::same_as<T, bool>)
void append_json_integer(std::string& out, T value) {
  if constexpr (std::is_signed_v<T>) {
    append_json_signed(out, value);
  } else {
    append_json_unsigned(out, value);
  }
}
inline void append_json_integer(std::string& out, UInt128 value) { append_json_unsigned(out, value); }
inline void append_json_integer(std::string& out, Int128 value) { append_json_signed(out, value); }

// The decimal digits of a 128-bit value, with "-" before a negative one.
std::string decimal_text(UInt128 value);
std::string decimal_text(Int128 value);

}  // namespace qv
