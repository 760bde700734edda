// Storage key (type 100): opens a storage owned by its signer. Its transaction hash is the
// storage's identifier from then on.
#pragma once

#include <string_view>

#include "blocks/payload_writer.hpp"
#include "blocks/record.hpp"
#include "blocks/signing.hpp"

namespace qv {

#define QV_STORAGE_KEY_FIELDS(FIELD)                                   \
  FIELD(std::uint32_t, time)                                           \
  FIELD(std::string, address)  /* short address of the creator */      \
  FIELD(std::uint64_t, txfee)

struct UnsignedStorageKey {
  QV_UNSIGNED_RECORD(UnsignedStorageKey, QV_STORAGE_KEY_FIELDS)
  std::string hash() const { return transaction_hash(*this); }
};

struct StorageKey {
  QV_SIGNED_RECORD(StorageKey, UnsignedStorageKey, "unsigned_storagekey", QV_SIGNATURE_TEXT)
  // Hashes the record and signs the digest text with `private_key_hex`.
  static Result<StorageKey> create(UnsignedStorageKey record, std::string_view private_key_hex) {
    return sign_record<StorageKey>(std::move(record), private_key_hex);
  }
  // 701 bytes.
  Result<PayloadBytes> to_bytes() const;
};

}  // namespace qv
