/*
 * Turns a decoded record holding a 128-bit value into its JSON document. Both overloads share one
 * template driven by the record type's own field tables, so key names and order come from the
 * record.
 */
#include <string>
#include <tuple>
#include <type_traits>

#include "wallet_app/transaction_decode/storage_layouts.hpp"

namespace qv::transaction_decode {
namespace {

// The branch is settled at compile time by exact type, so a 128-bit integer never reaches the Json
// conversion directly.
template <typename T>
Json member_value(const T& value) {
  if constexpr (std::is_same_v<T, UInt128> || std::is_same_v<T, Int128>) {
    return decimal_text(value);
  } else {
    return value;
  }
}

// The wrapper key holding the unsigned record's members in field order, then the texts.
template <typename Signed>
Json document_with_decimal_values(const Signed& record) {
  using Unsigned = typename Signed::UnsignedRecord;
  Json members = Json::object();
  // The comma fold runs left to right, so keys enter in the order of fields().
  std::apply(
      [&](const auto&... field) {
        ((members[std::string(field.key)] = member_value(record.unsigned_transaction.*field.member)), ...);
      },
      Unsigned::fields());
  Json document = Json::object();
  document[std::string(Signed::wrapper_key)] = std::move(members);
  std::apply([&](const auto&... text) { ((document[std::string(text.key)] = record.*text.member), ...); },
             Signed::texts());
  return document;
}

}  // namespace

Json decoded_document(const StorageU128& record) { return document_with_decimal_values(record); }
Json decoded_document(const StorageI128& record) { return document_with_decimal_values(record); }

}  // namespace qv::transaction_decode
