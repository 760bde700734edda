// Reading a command's typed arguments out of the page's JSON payload.
//
// Every refusal reason is written here once, in the wording of the JSON reader that the
// page's error texts follow: "missing required key <key>" is the dispatcher's; the value
// mismatches read "invalid type: <found>, expected <expected>" and, for an integer out of
// range, "invalid value: <found>, expected <expected>".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"

namespace qv {

// How a JSON value is named in a mismatch: `string "3"`, `integer `3``, `floating point
// `3.5``, `boolean `true``, `null`, `sequence`, `map`.
std::string describe_json_value(const Json& value);

// "invalid type: <found>, expected <expected>".
std::string invalid_type_reason(const Json& found, std::string_view expected);

// Decoders of one argument value, by type. Each answers the value or the refusal reason.
template <typename T>
struct ArgumentDecoder;

template <>
struct ArgumentDecoder<std::string> {
  static Result<std::string> decode(const Json& value);
};

template <>
struct ArgumentDecoder<bool> {
  static Result<bool> decode(const Json& value);
};

// u8, u16, u32: a JSON integer within range; 3.0 is a float and refused.
Result<std::uint64_t> decode_unsigned_argument(const Json& value, std::uint64_t maximum, std::string_view type_name);

template <typename T>
  requires(std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::uint16_t> || std::is_same_v<T, std::uint32_t>)
struct ArgumentDecoder<T> {
  static Result<T> decode(const Json& value) {
    constexpr std::string_view name = sizeof(T) == 1 ? "u8" : sizeof(T) == 2 ? "u16" : "u32";
    auto number = decode_unsigned_argument(value, static_cast<std::uint64_t>(static_cast<T>(~T{0})), name);
    if (!number) return tl::unexpected(number.error());
    return static_cast<T>(*number);
  }
};

template <>
struct ArgumentDecoder<std::vector<std::string>> {
  static Result<std::vector<std::string>> decode(const Json& value);
};

}  // namespace qv
