// Typed readers of stored transaction JSON (saved, imported and co-signed files), and the
// rebuild of a stored swap or loan contract into its unsigned record.
//
// A stored transaction is the flat signed JSON of its kind. Its fields must be read back with
// exactly the types of the ledger records, because the rebuilt record's hash is compared with
// the stored `hash`. Every reader looks the key up in the top-level object (a value that is
// no object has no keys) and fails with "Missing or invalid <key>.".
//
// Integers wider than their record field are read in one of two ways:
//   - `FieldWidth::low_bits` keeps the low bits (300 reads as 44 through `json_u8`). The
//     review of a saved file reads this way, so an odd file still gets a status.
//   - `FieldWidth::exact` refuses them. Validation before an import, a co-signature or a
//     broadcast reads this way: the terms a person is shown (the stored numbers) can then
//     never differ from the terms that were hashed and signed (their low bits).
//
// A JSON number counts as an integer only when written without fraction or exponent and
// within 64 bits (signed or unsigned); a string of digits is no number for any reader but
// `payload_i128`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "blocks/loan_contract.hpp"
#include "blocks/swap.hpp"
#include "common/compact_json.hpp"
#include "common/json.hpp"
#include "common/result.hpp"

namespace qv {

enum class FieldWidth { low_bits, exact };

// The member under `key` of an object; null for a missing key or a value that is no object.
const Json* stored_member(const Json& value, std::string_view key);

// The member as a non-negative JSON integer (up to 2^64 - 1), else nothing.
std::optional<std::uint64_t> stored_non_negative(const Json* member);

// "Missing or invalid <key>."
std::string missing_or_invalid(std::string_view key);

Result<std::uint8_t> json_u8(const Json& value, std::string_view key, FieldWidth width = FieldWidth::low_bits);
Result<std::uint16_t> json_u16(const Json& value, std::string_view key, FieldWidth width = FieldWidth::low_bits);
// The integer under `key`, else under `fallback_key`; the message names `key`.
Result<std::uint32_t> payload_u32(const Json& value, std::string_view key, std::string_view fallback_key,
                                  FieldWidth width = FieldWidth::low_bits);
Result<std::uint64_t> payload_u64(const Json& value, std::string_view key);
// A JSON integer within signed 64 bits, or a string whose trimmed text is a signed decimal
// 128-bit integer (one optional sign, digits only).
Result<Int128> payload_i128(const Json& value, std::string_view key);
// The string exactly as stored (not trimmed).
Result<std::string> json_str(const Json& value, std::string_view key);
// The string trimmed of white space; empty for a missing key or any other value.
std::string optional_string(const Json& value, std::string_view key);
// An optional series: the integer's low 32 bits, 0 for a missing key or any other value.
// With `FieldWidth::exact` an integer above 2^32 - 1 fails instead.
Result<std::uint32_t> optional_series(const Json& value, std::string_view key, FieldWidth width);

// The stored swap as its unsigned record (txtype 6 whatever the file says): the first failing
// reader's message.
Result<UnsignedSwapTransaction> rebuild_swap(const Json& stored, FieldWidth width = FieldWidth::low_bits);

// The stored loan contract as its unsigned record (txtype 7): "Missing or invalid collateral
// amount." (read first, from `collateral_amount` else `collateral_value`) or the first failing
// reader's message.
Result<UnsignedLoanContractTransaction> rebuild_loan(const Json& stored, FieldWidth width = FieldWidth::low_bits);

}  // namespace qv
