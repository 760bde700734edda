/*
 * Serializes a signed loan payment into its binary payload.
 */
#include "blocks/contract_payment.hpp"

namespace qv {

Result<PayloadBytes> ContractPaymentTransaction::to_bytes() const {
  const auto& u = unsigned_transaction;
  PayloadWriter out(781);
  out.integer(u.txtype);
  out.integer(u.timestamp);
  out.integer(u.payback_amount);
  out.hex(u.contract_hash, kHashFieldSize, "Invalid contract_hash hex: ", "Invalid contract_hash length");
  out.short_address(u.address, "Invalid payer short address");
  out.integer(u.tip);
  out.integer(u.txfee);
  // Taken from the signed record, not computed anew from `u`; its 32 bytes sit between the fee and
  // the signature.
  out.hex(hash, kHashFieldSize, "Invalid hash hex: ", "Invalid hash length");
  write_signature(out, signature);
  return out.finish();
}

}  // namespace qv
