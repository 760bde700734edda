/*
 * Serializes a signed proposal key into its payload; finish() returns the bytes or the failure.
 */
#include "blocks/proposal_key.hpp"

namespace qv {

Result<PayloadBytes> ProposalKey::to_bytes() const {
  const auto& u = unsigned_transaction;
  // 1 type + 4 time + 32 hash + 22 address + 8 fee + 666 signature.
  PayloadWriter out(733);
  out.integer(u.txtype);
  out.integer(u.time);
  write_labelled_hash(out, u.proposal_hash, "proposal document hash");
  out.short_address(u.address, "Invalid proposal creator short address");
  out.integer(u.txfee);
  write_labelled_hash(out, signature, "proposal key signature", kSignatureFieldSize);
  return out.finish();
}

}  // namespace qv
