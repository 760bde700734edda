/*
 * Serializes a signed storage key into its fixed-width payload, signature last.
 */
#include "blocks/storage_key.hpp"

namespace qv {

Result<PayloadBytes> StorageKey::to_bytes() const {
  const auto& u = unsigned_transaction;
  // 1 type + 4 time + 22 address + 8 fee + 666 signature.
  PayloadWriter out(701);
  out.integer(u.txtype);
  out.integer(u.time);
  out.short_address(u.address, "Invalid storage key short address");
  out.integer(u.txfee);
  out.hex(signature, kSignatureFieldSize, "Invalid storage key signature hex: ", "Invalid signature length");
  return out.finish();
}

}  // namespace qv
