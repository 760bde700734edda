// The flat signed JSON's fields of an unsigned record, as every signed transaction of the
// wallet lays them out: "txtype", "timestamp" (the record's time, whatever the record calls
// it), then the record's other fields in record order. The composing frame writes them before
// "hash" and the signatures; a saved file's record is laid out the same way for its broadcast,
// so a file the wallet wrote itself is sent as it was composed.
#pragma once

#include <cstddef>
#include <string>
#include <tuple>
#include <type_traits>

#include "blocks/record.hpp"
#include "common/compact_json.hpp"
#include "common/json.hpp"

namespace qv {

// Signed integers and 128-bit integers travel as decimal text ("-128"), which every reader
// of the signed JSON takes back exactly; the hashed compact text writes them as numbers.
template <class T>
Json flat_signed_value(const T& value) {
  if constexpr (std::is_same_v<T, UInt128> || std::is_same_v<T, Int128>) {
    return decimal_text(value);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T> && !std::is_same_v<T, char>) {
    return decimal_text(static_cast<Int128>(value));
  } else {
    return value;
  }
}

template <UnsignedTransactionRecord Record>
Json flat_signed_fields(const Record& record) {
  Json json = Json::object();
  std::size_t index = 0;
  std::apply(
      [&](const auto&... field) {
        (
            [&] {
              const std::string key = index == 1 ? std::string("timestamp") : std::string(field.key);
              json[key] = flat_signed_value(record.*field.member);
              ++index;
            }(),
            ...);
      },
      Record::fields());
  return json;
}

}  // namespace qv
