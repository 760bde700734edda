// The shape every transaction record shares, and the two JSON forms and the transaction
// hash that follow from it.
//
// A kind is defined once, by the list of its fields in their fixed order:
//
//   #define QV_BURN_FIELDS(FIELD) FIELD(std::uint32_t, time) FIELD(std::string, address) ...
//   struct UnsignedBurnTransaction { QV_UNSIGNED_RECORD(UnsignedBurnTransaction, QV_BURN_FIELDS) };
//
// Every unsigned record begins with `txtype` (u8), which the macro adds. The list gives the
// members, `create` (one argument per field, in field order, `txtype` first; it copies the
// texts and checks nothing) and `fields()`, the (key, member) pairs that drive the compact
// text, the document form and any other walk over the record. The key of a field is its
// member name, so the key order of both JSON forms is the member order.
//
// A signed record nests its unsigned record under a wrapper key and adds texts (signatures,
// and for some kinds the transaction hash):
//
//   #define QV_SIGNATURE_TEXT(TEXT) TEXT(signature)
//   struct BurnTransaction {
//     QV_SIGNED_RECORD(BurnTransaction, UnsignedBurnTransaction, "unsigned_burn", QV_SIGNATURE_TEXT)
//   };
//
// which gives `unsigned_transaction`, the text members, `load` (the unsigned record, then the
// texts in list order; it checks nothing) and `texts()`.
//
// Records are plain values: they never change after they are built, check nothing and can
// be used from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "common/compact_json.hpp"
#include "common/json.hpp"
#include "common/skein.hpp"

namespace qv {

template <class Record, class Value>
struct RecordField {
  std::string_view key;
  Value Record::*member;
};

template <class Record, class Value>
constexpr RecordField<Record, Value> record_field(std::string_view key, Value Record::*member) {
  return {key, member};
}

namespace record_detail {

// Texts are passed to `create` and `load` as views and copied into the record.
template <class T>
struct Parameter {
  using type = T;
};
template <>
struct Parameter<std::string> {
  using type = std::string_view;
};
template <class T>
using parameter_t = typename Parameter<T>::type;

template <class T>
void append_compact_value(std::string& out, const T& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    append_json_string(out, value);
  } else if constexpr (std::is_same_v<T, bool>) {
    append_json_bool(out, value);
  } else {
    append_json_integer(out, value);
  }
}

// A 128-bit value becomes a JSON number only through a caller that checked its range.
template <class T>
Json document_value(const T& value) {
  if constexpr (std::is_same_v<T, UInt128>) {
    return static_cast<std::uint64_t>(value);
  } else if constexpr (std::is_same_v<T, Int128>) {
    return static_cast<std::int64_t>(value);
  } else {
    return value;
  }
}

template <class Record>
Json document_of(const Record& record) {
  Json document = Json::object();
  std::apply([&](const auto&... field) { ((document[std::string(field.key)] = document_value(record.*field.member)), ...); },
             Record::fields());
  return document;
}

template <class T>
inline constexpr bool is_wide_v = std::is_same_v<T, UInt128> || std::is_same_v<T, Int128>;

template <class Record>
constexpr bool has_wide_field() {
  return std::apply([](const auto&... field) { return (is_wide_v<std::remove_cvref_t<decltype(std::declval<Record>().*field.member)>> || ...); },
                    Record::fields());
}

}  // namespace record_detail

#define QV_RECORD_MEMBER_(type, name) type name{};
#define QV_RECORD_PARAMETER_(type, name) , ::qv::record_detail::parameter_t<type> name
#define QV_RECORD_ASSIGN_(type, name) record.name = name;
#define QV_RECORD_FIELD_(type, name) , ::qv::record_field(#name, &Self::name)

#define QV_UNSIGNED_RECORD(Name, FIELDS)                                                                  \
  using Self = Name;                                                                                      \
  std::uint8_t txtype{};                                                                                  \
  FIELDS(QV_RECORD_MEMBER_)                                                                               \
  static Name create(std::uint8_t txtype FIELDS(QV_RECORD_PARAMETER_)) {                                  \
    Name record;                                                                                          \
    record.txtype = txtype;                                                                               \
    FIELDS(QV_RECORD_ASSIGN_)                                                                             \
    return record;                                                                                        \
  }                                                                                                       \
  static constexpr auto fields() {                                                                        \
    return std::make_tuple(::qv::record_field("txtype", &Self::txtype) FIELDS(QV_RECORD_FIELD_));         \
  }                                                                                                       \
  friend bool operator==(const Name&, const Name&) = default;

#define QV_SIGNED_TEXT_MEMBER_(name) std::string name;
#define QV_SIGNED_TEXT_PARAMETER_(name) , std::string_view name
#define QV_SIGNED_TEXT_ASSIGN_(name) record.name = name;
#define QV_SIGNED_TEXT_FIELD_(name) , std::make_tuple(::qv::record_field(#name, &Self::name))

#define QV_SIGNED_RECORD(Name, Unsigned, wrapper, TEXTS)                                       \
  using Self = Name;                                                                           \
  using UnsignedRecord = Unsigned;                                                             \
  static constexpr std::string_view wrapper_key = wrapper;                                     \
  Unsigned unsigned_transaction;                                                               \
  TEXTS(QV_SIGNED_TEXT_MEMBER_)                                                                \
  static Name load(Unsigned unsigned_transaction TEXTS(QV_SIGNED_TEXT_PARAMETER_)) {           \
    Name record;                                                                               \
    record.unsigned_transaction = std::move(unsigned_transaction);                             \
    TEXTS(QV_SIGNED_TEXT_ASSIGN_)                                                              \
    return record;                                                                             \
  }                                                                                            \
  static constexpr auto texts() { return std::tuple_cat(std::tuple<>() TEXTS(QV_SIGNED_TEXT_FIELD_)); } \
  friend bool operator==(const Name&, const Name&) = default;

// The texts of the signed records: one signature, two, and the hash before them.
#define QV_SIGNATURE_TEXT(TEXT) TEXT(signature)
#define QV_TWO_SIGNATURE_TEXTS(TEXT) TEXT(signature1) TEXT(signature2)
#define QV_HASH_AND_SIGNATURE_TEXTS(TEXT) TEXT(hash) TEXT(signature)
#define QV_HASH_AND_TWO_SIGNATURE_TEXTS(TEXT) TEXT(hash) TEXT(signature1) TEXT(signature2)
#define QV_NO_TEXTS(TEXT)

template <class R>
concept UnsignedTransactionRecord = requires { R::fields(); };

template <class R>
concept SignedTransactionRecord = requires {
  R::texts();
  typename R::UnsignedRecord;
};

// Kinds that declare `static constexpr bool has_json_forms = false` (the governance kinds)
// have neither JSON form nor hash.
template <class R>
constexpr bool has_json_forms() {
  if constexpr (requires { R::has_json_forms; }) {
    return R::has_json_forms;
  } else {
    return true;
  }
}

// Appends the compact JSON text of `record`: the hash input.
template <UnsignedTransactionRecord R>
  requires(has_json_forms<R>())
void append_compact_json(std::string& out, const R& record) {
  out.push_back('{');
  bool first = true;
  std::apply(
      [&](const auto&... field) {
        (
            [&] {
              if (!first) out.push_back(',');
              first = false;
              append_json_string(out, field.key);
              out.push_back(':');
              record_detail::append_compact_value(out, record.*field.member);
            }(),
            ...);
      },
      R::fields());
  out.push_back('}');
}

template <UnsignedTransactionRecord R>
  requires(has_json_forms<R>())
std::string compact_json(const R& record) {
  std::string text;
  text.reserve(128);
  append_compact_json(text, record);
  return text;
}

// The transaction hash: the digest text (64 lowercase hexadecimal digits) of the compact
// JSON text. Written straight into one buffer and hashed in one call.
template <UnsignedTransactionRecord R>
  requires(has_json_forms<R>())
std::string transaction_hash(const R& record) {
  return skein_256_hash_data(std::string_view(compact_json(record)));
}

// The JSON document form: an object with the members of the record in field order.
// A record with a 128-bit field has no generic document form; integers of a JSON document
// stop at 64 bits (see `to_document(const UnsignedStorageU128&)`).
template <UnsignedTransactionRecord R>
  requires(has_json_forms<R>() && !record_detail::has_wide_field<R>())
Json to_document(const R& record) {
  return record_detail::document_of(record);
}

// A signed record's document form: the wrapper key holding the unsigned record's document,
// then the texts in order.
template <SignedTransactionRecord S>
  requires(has_json_forms<typename S::UnsignedRecord>() && !record_detail::has_wide_field<typename S::UnsignedRecord>())
Json to_document(const S& record) {
  Json document = Json::object();
  document[std::string(S::wrapper_key)] = to_document(record.unsigned_transaction);
  std::apply([&](const auto&... text) { ((document[std::string(text.key)] = record.*text.member), ...); },
             S::texts());
  return document;
}

}  // namespace qv
