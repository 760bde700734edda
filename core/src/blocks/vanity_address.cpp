/*
 * Lays a signed vanity transaction out as 723 bytes, the unsigned fields in record order and then
 * the signature; the order of the writer calls fixes the layout.
 */
#include "blocks/vanity_address.hpp"

namespace qv {

Result<PayloadBytes> VanityAddressTransaction::to_bytes() const {
  const auto& u = unsigned_transaction;
  PayloadWriter out(723);
  out.integer(u.txtype);
  out.integer(u.timestamp);
  out.short_address(u.address, "Invalid sender short address");
  out.vanity_address(u.vanity_address, "Invalid vanity short address");
  out.integer(u.txfee);
  out.hex(signature, kSignatureFieldSize, "Invalid vanity signature hex: ", "Invalid signature length");
  return out.finish();
}

}  // namespace qv
