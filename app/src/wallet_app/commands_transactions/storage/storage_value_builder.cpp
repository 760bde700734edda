/*
 * Turns the texts of a storage value form into transaction JSON through a constant table with one
 * row per value type. A row joins the accepted names with two functions instantiated for that
 * type's signed record: one signs with the active wallet, the other lays out the unsigned JSON for
 * a given address and time. Both get their record from the same checks and the same maker, so the
 * two layouts share one source. The entry points look the type name up first, yet report an
 * unknown name only after the checks that all types share.
 */
#include "wallet_app/commands_transactions/storage/storage_value_builder.hpp"

#include <array>
#include <limits>
#include <type_traits>

#include "blocks/storage_values.hpp"
#include "common/text.hpp"
#include "composition/storage_fields.hpp"
#include "composition/transaction_fields.hpp"
#include "wallet_app/commands_transactions/composition/transaction_composition.hpp"
#include "wallet_app/commands_transactions/storage/data_storage_commands.hpp"

namespace qv {
namespace {

// Width given to padded_fixed_field: the record carries the padded key, not the text as typed.
constexpr std::size_t kFieldKeySize = 50;
// Inclusive lower bound: a fee of 100000000 passes and 99999999 is refused.
constexpr std::uint64_t kStorageValueMinimumFee = 100000000;

// Declared ahead because the two function pointer types take a reference to the struct that holds
// them.
struct StorageValueKind;
using StorageValueBuild = Result<Json> (*)(WalletState&, const std::optional<SecretString>&,
                                           const StorageValueKind&, const StorageValueFields&);
using StorageValueUnsigned = Result<Json> (*)(const StorageValueKind&, const StorageValueFields&,
                                              const std::string& address, std::uint32_t time);

// The function pointers hide the record type, so callers treat every row alike. The row is handed
// back to its own function, which reads the type number and the texts from it.
struct StorageValueKind {
  std::array<std::string_view, 2> names;  // a second name may be empty
  TransactionKind transaction;
  StorageValueBuild build;
  StorageValueUnsigned unsigned_json;
};

// The value as the kind's parser reads it.
template <class T>
Result<T> parse_value(std::string_view text) {
  // The branch is picked at compile time from the record's own value type, so a table row cannot
  // name a parser that disagrees with its record. The last branch has no test of its own: a new
  // value type without a branch would land in the i128 parser.
  if constexpr (std::is_same_v<T, bool>) return parse_storage_bool(text);
  else if constexpr (std::is_same_v<T, std::uint8_t>) return parse_storage_u8(text);
  else if constexpr (std::is_same_v<T, std::uint16_t>) return parse_storage_u16(text);
  else if constexpr (std::is_same_v<T, std::uint32_t>) return parse_storage_u32(text);
  else if constexpr (std::is_same_v<T, std::uint64_t>) return parse_atomic_u64(text, "Storage u64 value");
  else if constexpr (std::is_same_v<T, UInt128>) return parse_storage_u128(text);
  else if constexpr (std::is_same_v<T, std::string>) return padded_storage_string_value(text);
  else if constexpr (std::is_same_v<T, std::int8_t>) return parse_storage_i8(text);
  else if constexpr (std::is_same_v<T, std::int16_t>) return parse_storage_i16(text);
  else if constexpr (std::is_same_v<T, std::int32_t>) return parse_storage_i32(text);
  else if constexpr (std::is_same_v<T, std::int64_t>) return parse_storage_i64(text);
  else return parse_storage_i128(text);
}

// The value in the nested record: signed values as decimal text; a u128 as a number while a
// JSON number holds it, above that as decimal text rather than cut or refused.
template <class T>
Json nested_value(const T& value) {
  // The cast to 64 bits loses nothing because the comparison precedes it: 18446744073709551615
  // stays a number, while 18446744073709551616 becomes text.
  if constexpr (std::is_same_v<T, UInt128>) {
    if (value <= UInt128{std::numeric_limits<std::uint64_t>::max()}) return static_cast<std::uint64_t>(value);
    return decimal_text(value);
  } else if constexpr (std::is_same_v<T, Int128>) {
    // Kept apart from the next branch because the standard integer traits may be false for a
    // 128-bit type.
    return decimal_text(value);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    // Widened to one type first, so -5 gives the text "-5" whether it came from an i8 or an i64.
    return decimal_text(static_cast<Int128>(value));
  } else {
    // What is left, such as bool, the unsigned widths up to 64 bits and text, goes in as its
    // natural JSON type.
    return value;
  }
}

// The unsigned record key by key, as the record names its fields ("time").
template <class Record>
Json nested_record(const Record& record) {
  // Each entry of Record::fields() pairs a key with a pointer to member, and the fold assigns them
  // in the order listed there. A field added to that list therefore shows up here without a change
  // to this function.
  Json nested = Json::object();
  std::apply([&](const auto&... field) { ((nested[std::string(field.key)] = nested_value(record.*field.member)), ...); },
             Record::fields());
  return nested;
}

// What every kind checks before its name is judged: storage key, field key, fee.
struct CommonStorageValue {
  // These hold the checked forms that the validators return, not the form's own texts; the fee is
  // already at or above the minimum.
  std::string storage_key;
  std::string field_key;
  std::uint64_t fee = 0;
};

// Stops at the first failure, so the order of the tests decides which message is shown: a bad
// storage key hides a fee that is too low.
Result<CommonStorageValue> checked_common_fields(const StorageValueFields& fields) {
  auto storage_key = validate_storage_key_hash(fields.storage_key);
  if (!storage_key) return fail(storage_key.error());
  auto field_key = padded_fixed_field(fields.field_key, kFieldKeySize, "Storage field key");
  if (!field_key) return fail(field_key.error());
  auto fee = parse_atomic_u64(fields.txfee, "Storage value fee");
  if (!fee) return fail(fee.error());
  if (*fee < kStorageValueMinimumFee) {
    return fail("Storage value transaction fee is below the minimum required fee of " +
                std::to_string(kStorageValueMinimumFee) + ".");
  }
  return CommonStorageValue{std::move(*storage_key), std::move(*field_key), *fee};
}

// The kind's checks after the signing parts, and the maker of its record.
template <class Signed>
Result<RecordMaker<typename Signed::UnsignedRecord>> checked_value_record(const StorageValueKind& kind,
                                                                          const StorageValueFields& fields,
                                                                          const std::string& address) {
  using Record = typename Signed::UnsignedRecord;
  using Value = typename Record::value_type;
  // Runs before the value is parsed, so a form with both a low fee and an unreadable value reports
  // the fee.
  auto common = checked_common_fields(fields);
  if (!common) return fail(common.error());
  auto value = parse_value<Value>(fields.value);
  if (!value) return fail(value.error());
  // Copied out so that the returned maker keeps no reference to the table row.
  const std::uint8_t txtype = kind.transaction.txtype;
  // The string record's create takes one argument more, the previous hash, between the address and
  // the fee. The other kinds ignore that text even when the form fills it.
  if constexpr (std::is_same_v<Value, std::string>) {
    auto previous = validate_storage_previous_hash(fields.previous_hash);
    if (!previous) return fail(previous.error());
    // The maker must own all it uses: `fields` holds only views of the caller's texts, and the
    // maker runs after this function has returned. Its unnamed second argument is there for the
    // call shape of RecordMaker and is not used.
    return [txtype, common = std::move(*common), value = std::move(*value), address,
            previous = std::move(*previous)](std::uint32_t time, std::uint64_t) {
      return Record::create(txtype, time, common.storage_key, common.field_key, value, address, previous, common.fee);
    };
  } else {
    return [txtype, common = std::move(*common), value = *value, address](std::uint32_t time, std::uint64_t) {
      return Record::create(txtype, time, common.storage_key, common.field_key, value, address, common.fee);
    };
  }
}

// Passed as a callback to both the signing frame and the unsigned layout, so the nested part is
// written by the same code in each.
template <class Signed>
void add_nested_record(Json& json, const typename Signed::UnsignedRecord& record) {
  json[std::string(Signed::wrapper_key)] = nested_record(record);
}

// The checks are passed as a lambda because the record needs the signer's short address, which the
// frame supplies with the signing parts.
template <class Signed>
Result<Json> build_kind(WalletState& state, const std::optional<SecretString>& wallet_key,
                        const StorageValueKind& kind, const StorageValueFields& fields) {
  return compose_transaction(
      state, wallet_key, kind.transaction, fields.txfee,
      [&](const SigningParts& parts) { return checked_value_record<Signed>(kind, fields, parts.short_address); },
      &add_nested_record<Signed>);
}

// Needs no wallet state: address and time come from the caller. The 0 fills the maker's second
// argument, which the makers of this file ignore.
template <class Signed>
Result<Json> unsigned_kind(const StorageValueKind& kind, const StorageValueFields& fields, const std::string& address,
                           std::uint32_t time) {
  auto make_record = checked_value_record<Signed>(kind, fields, address);
  if (!make_record) return fail(make_record.error());
  return unsigned_transaction_json((*make_record)(time, 0), &add_nested_record<Signed>);
}

// The fee is checked with the other shared fields, before the kind's name: fee_label stays
// empty so that the frame does not read it a second time.
constexpr TransactionKind storage_value_kind(std::uint8_t txtype, std::string_view sign_failure) {
  // Only the type number and the signing failure text vary between the value kinds; the rest is
  // fixed here or taken from the storage key kind.
  return TransactionKind{
      .txtype = txtype,
      .signer_key = kDataStorageKind.signer_key,
      .fee_label = "",
      .fee_minimum = kStorageValueMinimumFee,
      .fee_phrase = "Storage value transaction fee",
      .sign_failure = sign_failure,
      .serialize_failure = kDataStorageKind.serialize_failure,
      .broadcast_label = kDataStorageKind.broadcast_label,
  };
}

// One template argument selects both functions, so the signing path and the unsigned path of a row
// work on the same record type. The type number is given separately, and a new row must keep the
// two in step.
template <class Signed>
constexpr StorageValueKind value_kind(std::array<std::string_view, 2> names, std::uint8_t txtype,
                                      std::string_view sign_failure) {
  return {names, storage_value_kind(txtype, sign_failure), &build_kind<Signed>, &unsigned_kind<Signed>};
}

// Names are compared with lowercased input, so an entry must itself be lowercase to be found. No
// name occurs twice, so the order of the rows does not affect a lookup.
const StorageValueKind kStorageValueKinds[] = {
    value_kind<StorageBool>({"bool", ""}, 101, "Failed to sign storage bool transaction"),
    value_kind<StorageU8>({"u8", "8bit"}, 102, "Failed to sign storage u8 transaction"),
    value_kind<StorageU16>({"u16", "16bit"}, 103, "Failed to sign storage u16 transaction"),
    value_kind<StorageU32>({"u32", "32bit"}, 104, "Failed to sign storage u32 transaction"),
    value_kind<StorageU64>({"u64", "64bit"}, 105, "Failed to sign storage u64 transaction"),
    value_kind<StorageU128>({"u128", "128bit"}, 106, "Failed to sign storage u128 transaction"),
    value_kind<StorageString>({"string", ""}, 107, "Failed to sign storage string transaction"),
    value_kind<StorageI8>({"i8", "signed8"}, 108, "Failed to sign storage i8 transaction"),
    value_kind<StorageI16>({"i16", "signed16"}, 109, "Failed to sign storage i16 transaction"),
    value_kind<StorageI32>({"i32", "signed32"}, 110, "Failed to sign storage i32 transaction"),
    value_kind<StorageI64>({"i64", "signed64"}, 111, "Failed to sign storage i64 transaction"),
    value_kind<StorageI128>({"i128", "signed128"}, 112, "Failed to sign storage i128 transaction"),
};

// Returns a pointer into the static table, or null when no row matches. For example " U8 " is
// trimmed and lowercased to "u8" and finds type 102, as "8BIT" does.
const StorageValueKind* find_storage_value_kind(std::string_view value_type) {
  const std::string name = ascii_lowercase(trim_white_space(value_type));
  for (const StorageValueKind& kind : kStorageValueKinds) {
    for (std::string_view accepted : kind.names) {
      // The empty second name is only a filler: without this test an empty type text would match
      // the bool row.
      if (!accepted.empty() && name == accepted) return &kind;
    }
  }
  return nullptr;
}

}  // namespace

// An unknown type name yields the shared checks' error first: type "foo" with a low fee reports
// the fee, and with sound shared fields it reports the list of accepted names.
Result<Json> storage_value_json_unsigned(const StorageValueFields& fields, const std::string& address,
                                        std::uint32_t time) {
  const StorageValueKind* kind = find_storage_value_kind(fields.value_type);
  if (kind == nullptr) {
    if (auto common = checked_common_fields(fields); !common) return fail(common.error());
    return fail(std::string(kStorageValueTypeText));
  }
  return kind->unsigned_json(*kind, fields, address, time);
}

Result<Json> build_data_storage_value_json(WalletState& state, const std::optional<SecretString>& wallet_key,
                                           const StorageValueFields& fields) {
  // A known kind needs no checks here, since its build function makes them inside the composing
  // frame.
  if (const StorageValueKind* kind = find_storage_value_kind(fields.value_type)) {
    return kind->build(state, wallet_key, *kind, fields);
  }
  // An unknown name is reported only after the checks every kind makes.
  auto parts = active_wallet_signing_parts(state, wallet_key_view(wallet_key));
  // The parts are not used further on this path; they are fetched so that a wallet error comes
  // before any error about the fields, as it does for a known type.
  if (!parts) return fail(parts.error());
  if (auto common = checked_common_fields(fields); !common) return fail(common.error());
  return fail(std::string(kStorageValueTypeText));
}

}  // namespace qv
