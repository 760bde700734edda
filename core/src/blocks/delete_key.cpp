#include "blocks/delete_key.hpp"

namespace qv {

Result<PayloadBytes> DeleteKey::to_bytes() const {
  const auto& u = unsigned_transaction;
  PayloadWriter out(783);
  // The field key comes first among the checks although it follows the storage key.
  out.require(u.key.size() == 50, "Invalid delete key length");
  out.integer(u.txtype);
  out.integer(u.time);
  out.hex(u.storagekey, kHashFieldSize, "Invalid storage key hash: ", "Invalid storage key byte length");
  out.text(u.key);
  out.short_address(u.address, "Invalid delete-key short address");
  out.integer(u.txfee);
  out.hex(signature, kSignatureFieldSize, "Invalid delete-key signature: ", "Invalid signature length");
  return out.finish();
}

}  // namespace qv
