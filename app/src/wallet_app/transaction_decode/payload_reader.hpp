// The readers of the transaction decoder, one per accepted type code, all driven by the
// kind's layout.
//
// A kind's layout (`PayloadLayout<Signed>`, in ledger_layouts.hpp and storage_layouts.hpp)
// lists the rule of each field after the type code, in payload order: first the unsigned
// record's fields after `txtype`, then the signed record's texts (hash, signatures). The
// payload carries the fields in the same order as the records hold them, so one walk over
// the record's field list reads the whole payload. Integer and boolean widths come from the
// record's member types; text, address, hash and signature widths from the layout. A
// compile-time check holds every layout to its kind's rest length, so once the length is
// checked no read can run short.
//
// `PayloadReader<Signed>::from_bytes(type_code, rest)` answers the signed record, with
// `txtype` set to the type code it was given, or the reader's message: "Invalid Byte Count"
// for a rest of any other length, else the message of the first field in payload order
// that fails its rule. Nothing after a failing field is converted.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "common/compact_json.hpp"
#include "common/json.hpp"
#include "common/result.hpp"
#include "wallet_app/transaction_decode/payload_cursor.hpp"

namespace qv::transaction_decode {

enum class FieldRule : std::uint8_t {
  number,          // little-endian integer of the member's width; two's complement if signed
  boolean,         // one byte, 0 or 1, else the field's message
  text,            // kept whole when valid UTF-8, else "Invalid UTF-8 Data"
  strict_text,     // kept whole when valid UTF-8, else the field's message
  short_address,   // 22-byte address form of a short address, else the field's message
  vanity_address,  // 22-byte address form of a vanity address, else the field's message
  hex,             // lowercase hexadecimal
};

struct FieldLayout {
  FieldRule rule;
  std::size_t width;  // 0 for numbers and booleans: the member's own width
  std::string_view message;
};

constexpr FieldLayout number() { return {FieldRule::number, 0, {}}; }
constexpr FieldLayout boolean(std::string_view message) { return {FieldRule::boolean, 0, message}; }
constexpr FieldLayout text(std::size_t width) { return {FieldRule::text, width, {}}; }
constexpr FieldLayout strict_text(std::size_t width, std::string_view message) {
  return {FieldRule::strict_text, width, message};
}
constexpr FieldLayout short_address(std::string_view message) { return {FieldRule::short_address, 22, message}; }
constexpr FieldLayout vanity_address(std::string_view message) { return {FieldRule::vanity_address, 22, message}; }
constexpr FieldLayout hash() { return {FieldRule::hex, 32, {}}; }
constexpr FieldLayout signature() { return {FieldRule::hex, 666, {}}; }

inline constexpr std::array<FieldLayout, 0> kNoTexts{};

// Specialised for every decoded kind: `rest_length`, `fields` (one rule per unsigned field
// after `txtype`) and `texts` (one rule per signed text).
template <typename Signed>
struct PayloadLayout;

namespace reader_detail {

template <typename Record, std::size_t Index>
using field_type_t = std::remove_cvref_t<decltype(std::declval<Record&>().*(std::get<Index>(Record::fields()).member))>;

template <typename T>
constexpr std::size_t value_width() {
  if constexpr (std::is_same_v<T, UInt128> || std::is_same_v<T, Int128>) {
    return 16;
  } else {
    return sizeof(T);
  }
}

// Whether each rule fits its member's type, and the widths add up to the rest length.
template <typename Signed>
consteval bool layout_fits() {
  using Unsigned = typename Signed::UnsignedRecord;
  using Layout = PayloadLayout<Signed>;
  constexpr std::size_t field_count = std::tuple_size_v<decltype(Unsigned::fields())>;
  if (Layout::fields.size() + 1 != field_count) return false;
  if (Layout::texts.size() != std::tuple_size_v<decltype(Signed::texts())>) return false;
  std::size_t total = 0;
  bool fits = true;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (
        [&] {
          using T = field_type_t<Unsigned, I + 1>;
          const FieldLayout field = Layout::fields[I];
          if constexpr (std::is_same_v<T, std::string>) {
            fits = fits && field.rule != FieldRule::number && field.rule != FieldRule::boolean && field.width > 0;
            total += field.width;
          } else if constexpr (std::is_same_v<T, bool>) {
            fits = fits && field.rule == FieldRule::boolean;
            total += 1;
          } else {
            fits = fits && field.rule == FieldRule::number;
            total += value_width<T>();
          }
        }(),
        ...);
  }(std::make_index_sequence<field_count - 1>{});
  for (const FieldLayout& text_field : Layout::texts) {
    fits = fits && text_field.rule == FieldRule::hex;
    total += text_field.width;
  }
  return fits && total == Layout::rest_length;
}

// Reads one text-held field by its rule into `out`; false (with `error` set) when the rule
// refuses the bytes.
bool read_text_field(PayloadCursor& cursor, const FieldLayout& field, std::string& out, std::string& error);

template <typename T>
bool read_field(PayloadCursor& cursor, const FieldLayout& field, T& out, std::string& error) {
  if constexpr (std::is_same_v<T, std::string>) {
    return read_text_field(cursor, field, out, error);
  } else if constexpr (std::is_same_v<T, bool>) {
    const std::uint8_t byte = cursor.read_u8();
    if (byte > 1) {
      error = field.message;
      return false;
    }
    out = byte == 1;
    return true;
  } else if constexpr (std::is_same_v<T, UInt128> || std::is_same_v<T, Int128>) {
    out = static_cast<T>(cursor.read_u128());
    return true;
  } else {
    using Bits = std::make_unsigned_t<T>;
    Bits bits{};
    if constexpr (sizeof(T) == 1) bits = cursor.read_u8();
    if constexpr (sizeof(T) == 2) bits = cursor.read_u16();
    if constexpr (sizeof(T) == 4) bits = cursor.read_u32();
    if constexpr (sizeof(T) == 8) bits = cursor.read_u64();
    out = static_cast<T>(bits);  // two's complement for the signed kinds
    return true;
  }
}

}  // namespace reader_detail

template <typename Signed>
struct PayloadReader {
  using Layout = PayloadLayout<Signed>;
  static_assert(reader_detail::layout_fits<Signed>(), "layout disagrees with the record or its rest length");

  static constexpr std::size_t rest_length = Layout::rest_length;

  static Result<Signed> from_bytes(std::uint8_t type_code, std::span<const std::uint8_t> rest) {
    using Unsigned = typename Signed::UnsignedRecord;
    Result<PayloadCursor> cursor = PayloadCursor::open(rest, rest_length);
    if (!cursor) return fail(std::move(cursor.error()));

    Signed record{};
    Unsigned& fields = record.unsigned_transaction;
    fields.txtype = type_code;
    std::string error;
    constexpr std::size_t field_count = std::tuple_size_v<decltype(Unsigned::fields())>;
    // The folds over && stop at the first field that fails.
    const bool read_fields = [&]<std::size_t... I>(std::index_sequence<I...>) {
      return (reader_detail::read_field(*cursor, Layout::fields[I], fields.*(std::get<I + 1>(Unsigned::fields()).member),
                                        error) &&
              ...);
    }(std::make_index_sequence<field_count - 1>{});
    if (!read_fields) return fail(std::move(error));
    const bool read_texts = [&]<std::size_t... I>(std::index_sequence<I...>) {
      return (reader_detail::read_field(*cursor, Layout::texts[I], record.*(std::get<I>(Signed::texts()).member), error) &&
              ...);
    }(std::make_index_sequence<Layout::texts.size()>{});
    if (!read_texts) return fail(std::move(error));
    return record;
  }
};

// The object the decoder hands back for a record: the record's document form, except for
// the 128-bit storage values (storage_layouts.hpp), whose values are written as decimal text.
template <typename Signed>
Json decoded_document(const Signed& record) {
  return to_document(record);
}

}  // namespace qv::transaction_decode
