// Payload layouts of the data-storage kinds, type codes 100 to 113, and the decoded objects
// of the two 128-bit value kinds.
//
// Every value kind but the string carries, after the type code: time, storage key hash,
// 50-byte field key, the value (1 to 16 bytes), the writer's address, txfee, signature.
// The string kind holds a 180-byte text value and the hash of the previous string value
// after the address. The field key of a value is shown by the text rule; the field key of
// a deletion must be valid UTF-8.
#pragma once

#include "blocks/delete_key.hpp"
#include "blocks/storage_key.hpp"
#include "blocks/storage_values.hpp"
#include "wallet_app/transaction_decode/payload_reader.hpp"

namespace qv::transaction_decode {

inline constexpr std::size_t kFieldKeyWidth = 50;
inline constexpr std::size_t kStringValueWidth = 180;
inline constexpr std::string_view kStorageValueAddressMessage = "Invalid storage value short address bytes";

// time, storagekey, key, value, address, txfee
template <std::size_t ValueWidth, bool IsBool = false>
struct StorageValueLayout {
  static constexpr std::size_t rest_length = 4 + 32 + kFieldKeyWidth + ValueWidth + 22 + 8 + 666;
  static constexpr std::array fields{number(),
                                     hash(),
                                     text(kFieldKeyWidth),
                                     IsBool ? boolean("Invalid storage bool value") : number(),
                                     short_address(kStorageValueAddressMessage),
                                     number()};
  static constexpr std::array texts{signature()};
};

template <>
struct PayloadLayout<StorageKey> {
  static constexpr std::size_t rest_length = 700;
  // time, address (creator), txfee
  static constexpr std::array fields{number(), short_address("Invalid storage key short address bytes"), number()};
  static constexpr std::array texts{signature()};
};

template <>
struct PayloadLayout<StorageBool> : StorageValueLayout<1, true> {};
template <>
struct PayloadLayout<StorageU8> : StorageValueLayout<1> {};
template <>
struct PayloadLayout<StorageU16> : StorageValueLayout<2> {};
template <>
struct PayloadLayout<StorageU32> : StorageValueLayout<4> {};
template <>
struct PayloadLayout<StorageU64> : StorageValueLayout<8> {};
template <>
struct PayloadLayout<StorageU128> : StorageValueLayout<16> {};
template <>
struct PayloadLayout<StorageI8> : StorageValueLayout<1> {};
template <>
struct PayloadLayout<StorageI16> : StorageValueLayout<2> {};
template <>
struct PayloadLayout<StorageI32> : StorageValueLayout<4> {};
template <>
struct PayloadLayout<StorageI64> : StorageValueLayout<8> {};
template <>
struct PayloadLayout<StorageI128> : StorageValueLayout<16> {};

template <>
struct PayloadLayout<StorageString> {
  static constexpr std::size_t rest_length = 994;
  // time, storagekey, key, value, address, previous, txfee
  static constexpr std::array fields{number(),
                                     hash(),
                                     text(kFieldKeyWidth),
                                     text(kStringValueWidth),
                                     short_address(kStorageValueAddressMessage),
                                     hash(),
                                     number()};
  static constexpr std::array texts{signature()};
};

template <>
struct PayloadLayout<DeleteKey> {
  static constexpr std::size_t rest_length = 782;
  // time, storagekey, key, address (owner), txfee
  static constexpr std::array fields{number(), hash(), strict_text(kFieldKeyWidth, "Invalid delete key bytes"),
                                     short_address("Invalid delete-key short address bytes"), number()};
  static constexpr std::array texts{signature()};
};

// A 128-bit value does not fit a JSON number, so these two objects carry it as decimal text
// (a leading "-" for a negative i128); every other member is as in the document form.
Json decoded_document(const StorageU128& record);
Json decoded_document(const StorageI128& record);

}  // namespace qv::transaction_decode
