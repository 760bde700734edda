// Delete key (type 113): removes a field key from a storage.
#pragma once

#include <string_view>

#include "blocks/payload_writer.hpp"
#include "blocks/record.hpp"
#include "blocks/signing.hpp"

namespace qv {

#define QV_DELETE_KEY_FIELDS(FIELD)                                           \
  FIELD(std::uint32_t, time)                                                  \
  FIELD(std::string, storagekey)  /* hash of the storage key transaction */   \
  FIELD(std::string, key)         /* field key, space-filled to 50 bytes */   \
  FIELD(std::string, address)     /* short address of the storage's owner */  \
  FIELD(std::uint64_t, txfee)

struct UnsignedDeleteKey {
  QV_UNSIGNED_RECORD(UnsignedDeleteKey, QV_DELETE_KEY_FIELDS)
  // Hashes the record and signs the digest text with `private_key_hex`: the signature text,
  // or the signing failure.
  Result<std::string> hash_and_sign(std::string_view private_key_hex) const {
    return sign_record_hash(*this, private_key_hex);
  }
};

struct DeleteKey {
  QV_SIGNED_RECORD(DeleteKey, UnsignedDeleteKey, "unsigned_deletekey", QV_SIGNATURE_TEXT)
  // Signs through `UnsignedDeleteKey::hash_and_sign`.
  static Result<DeleteKey> create(UnsignedDeleteKey record, std::string_view private_key_hex) {
    auto signature = record.hash_and_sign(private_key_hex);
    if (!signature) return fail(std::move(signature.error()));
    return load(std::move(record), *signature);
  }
  // 783 bytes. Every field is checked before the first byte is written.
  Result<PayloadBytes> to_bytes() const;
};

}  // namespace qv
