// Storage values (types 101 to 112): one typed value written under a field key of an
// existing storage. The twelve kinds share one flow; what differs is the name the form
// gives, the value's parser and the forms the value takes in the signed JSON:
//
//   kind    names              flat "value"     nested "value"          hashed text
//   bool    bool               boolean          boolean                 boolean
//   u8..64  u8/8bit ...        number           number                  number
//   u128    u128, 128bit       decimal text     number, or decimal text number
//                                               above 18446744073709551615
//   string  string             180-char text    the same text           the same text
//   i8..128 i8/signed8 ...     decimal text     decimal text            number
//
// The signed JSON is the frame's flat object, then after "hash" the unsigned record again
// under the kind's wrapper key (the payload writer reads the record from there), then
// "signature". A u128 above 64 bits is carried exactly everywhere: the payload writer and
// the validation of saved files read the nested decimal text as the same integer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"
#include "common/secret.hpp"
#include "wallet_app/wallet_state.hpp"

namespace qv {

// The form's texts of a value write, as the page sent them.
struct StorageValueFields {
  std::string_view value_type;
  std::string_view storage_key;
  std::string_view field_key;
  std::string_view value;
  std::string_view previous_hash;  // read by the string kind only
  std::string_view txfee;
};

inline constexpr std::string_view kStorageValueTypeText =
    "Storage value type must be bool, u8, u16, u32, u64, u128, i8, i16, i32, i64, i128, or string.";

// The signed value-write JSON. Checks, in this order: the signing parts, the storage key
// hash, the field key (50 characters), the fee (at least 100000000), the value type name
// (trimmed, any ASCII case), the value with its kind's parser, and for the string kind the
// previous value's hash.
Result<Json> build_data_storage_value_json(WalletState& state, const std::optional<SecretString>& wallet_key,
                                           const StorageValueFields& fields);

// The same checks (but the signing parts), record and layout for the signer `address` at
// `time`, without "signature": what the builder signs. Pure.
Result<Json> storage_value_json_unsigned(const StorageValueFields& fields, const std::string& address,
                                        std::uint32_t time);

}  // namespace qv
