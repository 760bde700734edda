// The binary transaction writer: turns the flat signed transaction JSON that the composing
// commands build into the payload a node takes for broadcast (request code 8), and the small
// readers and encoders it is made of.
//
// The writer trusts the JSON it is given: it neither recomputes the transaction hash nor
// checks a signature. It only converts, and it refuses anything that would not convert to
// exactly the value given: a number outside its field's range, a fixed-width text, hash or
// signature of another width, or a member of the wrong JSON type (an optional member such as
// "nft_series" or "tip" defaults to 0 only when it is absent).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "blocks/payload_writer.hpp"
#include "common/compact_json.hpp"
#include "common/json.hpp"
#include "common/result.hpp"

namespace qv {

// The type byte: the top-level "txtype", else the "txtype" of the first storage wrapper
// object that has a usable one (in the order storagekey, bool, u8, u16, u32, u64, u128,
// string, deletekey, i8, i16, i32, i64, i128). Only a non-negative integer that fits in 8
// bits is usable; any other value counts as missing.
std::optional<std::uint8_t> read_transaction_type(const Json& transaction);

// The value under `key`, else under `fallback_key`, when it is a non-negative integer that
// fits in 32 bits; a value of another type or range counts as missing.
std::optional<std::uint32_t> read_u32_field(const Json& value, std::string_view key, std::string_view fallback_key);

// The member under `wrapper_key` when `transaction` is an object that has one, else
// `transaction` itself: storage transactions may carry their fields in either place.
const Json& storage_payload(const Json& transaction, std::string_view wrapper_key);

// A non-negative integer, or a text of decimal digits (an optional "+", white space around it
// allowed) up to 2^128 - 1.
std::optional<UInt128> read_u128_field(const Json& value, std::string_view key);

// An integer that fits in 64 signed bits, or a text of decimal digits (an optional "+" or
// "-", white space around it allowed) from -2^127 to 2^127 - 1.
std::optional<Int128> read_i128_field(const Json& value, std::string_view key);

// The 32 bytes of the hexadecimal hash a storage text continues.
Result<std::vector<std::uint8_t>> validate_previous_hash(std::string_view text);

// The 87 bytes every storage value begins with: type, time, storage key hash, field key
// (exactly 50 bytes, checked first).
Result<PayloadBytes> common_prefix_bytes(std::uint8_t txtype, std::uint32_t time, std::string_view storage_key_hash,
                                         std::string_view data_key);

// The bytes every storage value ends with: the writer's 22-byte short address, the fee and
// the 666 signature bytes.
Result<PayloadBytes> common_suffix_bytes(std::string_view address, std::uint64_t txfee, std::string_view signature);

inline constexpr std::string_view kInvalidStorageValueAddress = "Invalid storage value short address";

// The signature field of a storage value.
void write_storage_value_signature(PayloadWriter& out, std::string_view signature);

// The binary payload of a signed transaction JSON, or the error text. Reading errors come
// back bare ("Missing transaction value."); byte-writing errors with the kind's prefix
// ("Failed to serialize transfer transaction: Invalid receiver short address").
Result<PayloadBytes> create_transaction_bytes(const Json& transaction);

}  // namespace qv
