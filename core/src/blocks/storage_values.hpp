// Storage values (types 101 to 112): one typed value written under a field key of a storage.
//
//   type  unsigned record          signed record   wrapper key             value
//   101   UnsignedStorageBool      StorageBool     unsigned_storagebool    bool
//   102   UnsignedStorageU8        StorageU8       unsigned_storageu8      u8
//   103   UnsignedStorageU16       StorageU16      unsigned_storageu16     u16
//   104   UnsignedStorageU32       StorageU32      unsigned_storageu32     u32
//   105   UnsignedStorageU64       StorageU64      unsigned_storageu64     u64
//   106   UnsignedStorageU128      StorageU128     unsigned_storageu128    u128
//   107   UnsignedStorageString    StorageString   unsigned_storage        text (180 bytes)
//   108   UnsignedStorageI8        StorageI8       unsigned_storagei8      i8
//   109   UnsignedStorageI16       StorageI16      unsigned_storagei16     i16
//   110   UnsignedStorageI32       StorageI32      unsigned_storagei32     i32
//   111   UnsignedStorageI64       StorageI64      unsigned_storagei64     i64
//   112   UnsignedStorageI128      StorageI128     unsigned_storagei128    i128
//
// The text kind alone also names the earlier text transaction it continues (`previous`, 64
// hexadecimal digits, or 64 "0" when it continues none). Every time key is `time`.
//
// 128-bit values are written with all their digits in the compact text. A JSON document holds
// integers only up to 64 bits, so `UnsignedStorageU128` has a fallible document form and the
// signed 128-bit kinds and `StorageU128` have none: producers build those objects themselves.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

#include "blocks/payload_writer.hpp"
#include "blocks/record.hpp"
#include "blocks/signing.hpp"

namespace qv {

#define QV_STORAGE_SCALAR_FIELDS(FIELD)                                                 \
  FIELD(std::uint32_t, time)                                                            \
  FIELD(std::string, storagekey)  /* hash of the storage key transaction, 64 digits */  \
  FIELD(std::string, key)         /* field key, ASCII, space-filled to 50 bytes */      \
  FIELD(value_type, value)                                                              \
  FIELD(std::string, address)     /* short address of the writer */                     \
  FIELD(std::uint64_t, txfee)

#define QV_STORAGE_STRING_FIELDS(FIELD)                                                 \
  FIELD(std::uint32_t, time)                                                            \
  FIELD(std::string, storagekey)                                                        \
  FIELD(std::string, key)                                                               \
  FIELD(std::string, value)       /* ASCII, space-filled to 180 bytes */                \
  FIELD(std::string, address)                                                           \
  FIELD(std::string, previous)    /* hash of the text transaction continued */          \
  FIELD(std::uint64_t, txfee)

#define QV_STORAGE_VALUE_KIND(Suffix, ValueType, wrapper, FIELDS)                                  \
  struct UnsignedStorage##Suffix {                                                                 \
    using value_type = ValueType;                                                                  \
    static constexpr bool is_storage_value = true;                                                 \
    QV_UNSIGNED_RECORD(UnsignedStorage##Suffix, FIELDS)                                            \
  };                                                                                               \
  struct Storage##Suffix {                                                                         \
    QV_SIGNED_RECORD(Storage##Suffix, UnsignedStorage##Suffix, wrapper, QV_SIGNATURE_TEXT)         \
    /* Hashes the record and signs the digest text with `private_key_hex`. */                      \
    static Result<Storage##Suffix> create(UnsignedStorage##Suffix record, std::string_view private_key_hex) { \
      return sign_record<Storage##Suffix>(std::move(record), private_key_hex);                     \
    }                                                                                              \
    /* 783 bytes plus the value's width (995 for the text kind). */                                \
    Result<PayloadBytes> to_bytes() const;                                                         \
  };

QV_STORAGE_VALUE_KIND(Bool, bool, "unsigned_storagebool", QV_STORAGE_SCALAR_FIELDS)
QV_STORAGE_VALUE_KIND(U8, std::uint8_t, "unsigned_storageu8", QV_STORAGE_SCALAR_FIELDS)
QV_STORAGE_VALUE_KIND(U16, std::uint16_t, "unsigned_storageu16", QV_STORAGE_SCALAR_FIELDS)
QV_STORAGE_VALUE_KIND(U32, std::uint32_t, "unsigned_storageu32", QV_STORAGE_SCALAR_FIELDS)
QV_STORAGE_VALUE_KIND(U64, std::uint64_t, "unsigned_storageu64", QV_STORAGE_SCALAR_FIELDS)
QV_STORAGE_VALUE_KIND(U128, UInt128, "unsigned_storageu128", QV_STORAGE_SCALAR_FIELDS)
QV_STORAGE_VALUE_KIND(String, std::string, "unsigned_storage", QV_STORAGE_STRING_FIELDS)
QV_STORAGE_VALUE_KIND(I8, std::int8_t, "unsigned_storagei8", QV_STORAGE_SCALAR_FIELDS)
QV_STORAGE_VALUE_KIND(I16, std::int16_t, "unsigned_storagei16", QV_STORAGE_SCALAR_FIELDS)
QV_STORAGE_VALUE_KIND(I32, std::int32_t, "unsigned_storagei32", QV_STORAGE_SCALAR_FIELDS)
QV_STORAGE_VALUE_KIND(I64, std::int64_t, "unsigned_storagei64", QV_STORAGE_SCALAR_FIELDS)
QV_STORAGE_VALUE_KIND(I128, Int128, "unsigned_storagei128", QV_STORAGE_SCALAR_FIELDS)

template <class R>
concept StorageValueRecord = UnsignedTransactionRecord<R> && R::is_storage_value;

// The transaction hash of any of the twelve unsigned value records.
template <StorageValueRecord R>
std::string hash_unsigned(const R& record) {
  return transaction_hash(record);
}

// The document form of a u128 value record: fails when the value is above
// 18446744073709551615, which no JSON document number can hold.
inline Result<Json> to_document(const UnsignedStorageU128& record) {
  if (record.value > UInt128{std::numeric_limits<std::uint64_t>::max()}) {
    return fail("Storage u128 value is out of range for a JSON number");
  }
  return record_detail::document_of(record);
}

}  // namespace qv
