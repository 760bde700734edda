/*
 * Serializes a signed collateral claim into its binary payload.
 */
#include "blocks/collateral_claim.hpp"

namespace qv {

Result<PayloadBytes> CollateralClaimTransaction::to_bytes() const {
  const auto& u = unsigned_transaction;
  PayloadWriter out(733);
  out.integer(u.txtype);
  out.integer(u.time);
  // The width counts decoded bytes, so the text needs 64 digits; undecodable text and wrong length
  // give different messages.
  out.hex(u.contract_hash, kHashFieldSize, "Invalid contract_hash hex: ", "Invalid contract_hash length");
  out.short_address(u.address, "Invalid collateral claimant short address");
  out.integer(u.txfee);
  write_signature(out, signature);
  return out.finish();
}

}  // namespace qv
