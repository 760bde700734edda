// The field parsers of data-storage transactions: the storage key hash, the previous-value
// hash, the stored string and the bool and integer value types.
//
// Each takes one text (trimmed of Unicode white space first) and gives the value in its
// final form or the one message of its row; the integer and bool parsers have exactly one
// message each, whatever the fault. Unsigned 64-bit values are read with parse_atomic_u64
// instead. All of them are pure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/compact_json.hpp"
#include "common/result.hpp"

namespace qv {

inline constexpr std::size_t kStorageStringSize = 180;

// 64 lowercase hexadecimal digits. "Invalid storage key hash: <decoder complaint>" (an odd
// length is reported before any character) or "Storage key hash must be a 32-byte
// hexadecimal value.".
Result<std::string> validate_storage_key_hash(std::string_view text);

// 64 '0' digits (no previous value) for an empty text or "0", else validate_storage_key_hash.
Result<std::string> validate_storage_previous_hash(std::string_view text);

// The trimmed ASCII text (control characters allowed) space-padded to 180 characters.
Result<std::string> padded_storage_string_value(std::string_view text);

// "1", "yes", "true" / "0", "no", "false" in any ASCII case.
Result<bool> parse_storage_bool(std::string_view text);

// Decimal with one optional sign ('+' for the unsigned types, '+' or '-' for the signed
// ones), leading zeros allowed, value within the type's range (never wrapped or clipped).
Result<std::uint8_t> parse_storage_u8(std::string_view text);
Result<std::uint16_t> parse_storage_u16(std::string_view text);
Result<std::uint32_t> parse_storage_u32(std::string_view text);
Result<UInt128> parse_storage_u128(std::string_view text);
Result<std::int8_t> parse_storage_i8(std::string_view text);
Result<std::int16_t> parse_storage_i16(std::string_view text);
Result<std::int32_t> parse_storage_i32(std::string_view text);
Result<std::int64_t> parse_storage_i64(std::string_view text);
Result<Int128> parse_storage_i128(std::string_view text);

}  // namespace qv
