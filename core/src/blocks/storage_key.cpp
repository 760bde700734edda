#include "blocks/storage_key.hpp"

#include "wallets/wallet.hpp"

namespace qv {

Result<StorageKey> StorageKey::create(UnsignedStorageKey record, std::string_view private_key_hex) {
  auto signature = Wallet::sign_transaction(record.hash(), private_key_hex);
  if (!signature) return fail(std::move(signature.error()));
  return load(std::move(record), *signature);
}

Result<PayloadBytes> StorageKey::to_bytes() const {
  const auto& u = unsigned_transaction;
  PayloadWriter out(701);
  out.integer(u.txtype);
  out.integer(u.time);
  out.short_address(u.address, "Invalid storage key short address");
  out.integer(u.txfee);
  out.hex(signature, kSignatureFieldSize, "Invalid storage key signature hex: ", "Invalid signature length");
  return out.finish();
}

}  // namespace qv
