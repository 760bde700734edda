/*
 * Turns the typed fields of a storage transaction into checked values. The hash and string parsers
 * return text in its stored width, and the previous-value hash falls back on the key hash check.
 * The integer parsers share one digit reader, read_bounded, which returns sign and magnitude
 * within given limits; parse_unsigned and parse_signed convert that to the target type and replace
 * any failure with the caller's message.
 */
#include "composition/storage_fields.hpp"

#include <limits>
#include <optional>

#include "common/hex.hpp"
#include "common/text.hpp"

namespace qv {

Result<std::string> validate_storage_key_hash(std::string_view text) {
  // Lowercased before decoding because this text itself is returned; the decoded bytes serve only
  // for the check.
  const std::string lowered = ascii_lowercase(trim_white_space(text));
  auto bytes = hex_decode(lowered);
  if (!bytes) return fail("Invalid storage key hash", bytes.error());
  if (bytes->size() != 32) return fail(std::string("Storage key hash must be a 32-byte hexadecimal value."));
  return lowered;
}

Result<std::string> validate_storage_previous_hash(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  // Only a single "0" is the short form: "00" goes on to the key hash check and fails there for
  // its size. The 64 zeros have the width of a real hash.
  if (trimmed.empty() || trimmed == "0") return std::string(64, '0');
  return validate_storage_key_hash(trimmed);
}

Result<std::string> padded_storage_string_value(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  // Checked before the length, so that bytes and characters are the same count below. An empty
  // text passes and becomes 180 spaces.
  if (!is_ascii(trimmed)) return fail(std::string("Storage string value must contain ASCII characters only."));
  if (trimmed.size() > kStorageStringSize) {
    return fail(std::string("Storage string value cannot exceed 180 characters."));
  }
  return pad_right(trimmed, kStorageStringSize);
}

Result<bool> parse_storage_bool(std::string_view text) {
  const std::string word = ascii_lowercase(trim_white_space(text));
  if (word == "1" || word == "yes" || word == "true") return true;
  if (word == "0" || word == "no" || word == "false") return false;
  return fail(std::string("Storage bool value must be true or false."));
}

namespace {

// Sign and magnitude stay apart because the lowest signed 128-bit value has a magnitude of 2^127,
// which Int128 cannot hold as a positive number.
struct SignedMagnitude {
  bool negative = false;
  UInt128 magnitude = 0;
};

// The sign and digits of a trimmed text whose value lies in [-largest_negative, largest_positive]
// (largest_negative is 0 for the unsigned types, which then refuse '-' altogether).
std::optional<SignedMagnitude> read_bounded(std::string_view text, UInt128 largest_positive, UInt128 largest_negative) {
  text = trim_white_space(text);
  SignedMagnitude read;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    read.negative = text.front() == '-';
    // Refuses "-0" as well; the signed types accept it as 0.
    if (read.negative && largest_negative == 0) return std::nullopt;
    text.remove_prefix(1);
  }
  // Catches an empty text and a lone sign.
  if (text.empty()) return std::nullopt;
  const UInt128 limit = read.negative ? largest_negative : largest_positive;
  for (const char c : text) {
    if (!is_ascii_digit(c)) return std::nullopt;
    const auto digit = static_cast<unsigned>(c - '0');
    // Tests before multiplying, so the magnitude cannot overflow even when the limit is the
    // largest 128-bit value. With limit 255, "255" reaches 25 and passes, as (255 - 5) / 10 is 25;
    // for "256" the bound is (255 - 6) / 10 = 24, so 25 is refused. The limit must be at least 9
    // or the subtraction would wrap; the smallest one used here is 127.
    if (read.magnitude > (limit - digit) / 10) return std::nullopt;
    read.magnitude = read.magnitude * 10 + digit;
  }
  return read;
}

// `max` must not exceed the largest T, since the cast relies on read_bounded for its range.
template <class T>
Result<T> parse_unsigned(std::string_view text, UInt128 max, const char* message) {
  auto read = read_bounded(text, max, 0);
  if (!read) return fail(std::string(message));
  return static_cast<T>(read->magnitude);
}

// Two's complement: the magnitude of the minimum is the maximum plus one.
template <class T>
Result<T> parse_signed(std::string_view text, UInt128 max, const char* message) {
  auto read = read_bounded(text, max, max + 1);
  if (!read) return fail(std::string(message));
  if (!read->negative) return static_cast<T>(read->magnitude);
  // The minimum has no positive counterpart in T, so it is built from the maximum: for i8, "-128"
  // gives -127 - 1. Negating the magnitude directly would overflow for Int128.
  if (read->magnitude == max + 1) return static_cast<T>(-static_cast<T>(max) - 1);
  return static_cast<T>(-static_cast<T>(read->magnitude));
}

// The limit is held unsigned so that parse_signed can add one to it without overflow.
constexpr UInt128 kInt128MaxMagnitude = static_cast<UInt128>(kInt128Max);

}  // namespace

Result<std::uint8_t> parse_storage_u8(std::string_view text) {
  return parse_unsigned<std::uint8_t>(text, 255, "Storage u8 value must be between 0 and 255.");
}
Result<std::uint16_t> parse_storage_u16(std::string_view text) {
  return parse_unsigned<std::uint16_t>(text, 65535, "Storage u16 value must be between 0 and 65535.");
}
Result<std::uint32_t> parse_storage_u32(std::string_view text) {
  return parse_unsigned<std::uint32_t>(text, std::numeric_limits<std::uint32_t>::max(),
                                       "Storage u32 value must be between 0 and 4294967295.");
}
// The limit is the type's own maximum, so the test in read_bounded is what keeps longer numbers
// from wrapping.
Result<UInt128> parse_storage_u128(std::string_view text) {
  return parse_unsigned<UInt128>(text, kUInt128Max, "Storage u128 value must be an unsigned 128-bit value.");
}
Result<std::int8_t> parse_storage_i8(std::string_view text) {
  return parse_signed<std::int8_t>(text, 127, "Storage i8 value must be between -128 and 127.");
}
Result<std::int16_t> parse_storage_i16(std::string_view text) {
  return parse_signed<std::int16_t>(text, 32767, "Storage i16 value must be between -32768 and 32767.");
}
Result<std::int32_t> parse_storage_i32(std::string_view text) {
  return parse_signed<std::int32_t>(text, std::numeric_limits<std::int32_t>::max(),
                                    "Storage i32 value must be between -2147483648 and 2147483647.");
}
Result<std::int64_t> parse_storage_i64(std::string_view text) {
  return parse_signed<std::int64_t>(text, std::numeric_limits<std::int64_t>::max(),
                                    "Storage i64 value must be a signed 64-bit value.");
}
Result<Int128> parse_storage_i128(std::string_view text) {
  return parse_signed<Int128>(text, kInt128MaxMagnitude, "Storage i128 value must be a signed 128-bit value.");
}

}  // namespace qv
