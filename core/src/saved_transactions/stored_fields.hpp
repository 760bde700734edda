// Typed readers of stored transaction JSON (saved, imported and co-signed files), and the
// rebuild of a stored swap or loan contract into its unsigned record.
//
// A stored transaction is the flat signed JSON of its kind. Its fields are read back with
// exactly the types of the ledger records, because the rebuilt record's hash is compared with
// the stored `hash` and the record is what is shown, signed and sent. Every reader looks the
// key up in the top-level object (a value that is no object has no keys) and fails with
// "Missing or invalid <key>.".
//
// One rule for every reader: a key the record reads that is present must hold a value the
// reader takes as it stands. An integer is a JSON number written without fraction or exponent
// (7, never 7.0 or 7e0) within its field's range; any other JSON type, a fraction, an exponent
// or a wider integer is refused, never narrowed, and never passed over for a second spelling
// or a default. A second spelling (`time` for `timestamp`, `collateral_value` for
// `collateral_amount`) and a default (a series of 0) stand in only where the first key is
// absent; a file holding both spellings is refused. A string of digits is no number for any
// reader but the 128-bit ones.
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

// The member under `key` of an object; null for a missing key or a value that is no object.
const Json* stored_member(const Json& value, std::string_view key);

// The member as a non-negative JSON integer (up to 2^64 - 1), else nothing.
std::optional<std::uint64_t> stored_non_negative(const Json* member);

// "Missing or invalid <key>."
std::string missing_or_invalid(std::string_view key);

// "<key> and <second_key> cannot both be present."
std::string both_spellings_present(std::string_view key, std::string_view second_key);

Result<std::uint8_t> json_u8(const Json& value, std::string_view key);
Result<std::uint16_t> json_u16(const Json& value, std::string_view key);
Result<std::uint32_t> json_u32(const Json& value, std::string_view key);
Result<std::uint64_t> payload_u64(const Json& value, std::string_view key);
// The integer under `key`, or under `fallback_key` when `key` is absent. Both present:
// `both_spellings_present`; neither: "Missing or invalid <key>."; a value that does not fit:
// "Missing or invalid <the key that holds it>.".
Result<std::uint32_t> payload_u32(const Json& value, std::string_view key, std::string_view fallback_key);
// A JSON integer within signed 64 bits, or a string whose trimmed text is a signed decimal
// 128-bit integer (one optional sign, digits only).
Result<Int128> payload_i128(const Json& value, std::string_view key);
// A non-negative JSON integer, or a string whose trimmed text is an unsigned decimal 128-bit
// integer (an optional "+").
Result<UInt128> payload_u128(const Json& value, std::string_view key);
// The string exactly as stored (not trimmed).
Result<std::string> json_str(const Json& value, std::string_view key);
// The string trimmed of white space; empty for a missing key or any other value. For texts
// no record holds (the stored hash, a signature's presence).
std::string optional_string(const Json& value, std::string_view key);
// An optional series: 0 when the key is absent, else an integer up to 2^32 - 1.
Result<std::uint32_t> optional_series(const Json& value, std::string_view key);

// The stored swap as its unsigned record (txtype 6): the first failing reader's message.
Result<UnsignedSwapTransaction> rebuild_swap(const Json& stored);

// The stored loan contract as its unsigned record (txtype 7): "Missing or invalid collateral
// amount." (read first, from `collateral_amount`, or `collateral_value` when that is absent;
// both present: "collateral_amount and collateral_value cannot both be present.") or the
// first failing reader's message.
Result<UnsignedLoanContractTransaction> rebuild_loan(const Json& stored);

}  // namespace qv
