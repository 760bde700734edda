/*
 * Serializes a signed proposal vote into its fixed-width payload, signature last.
 */
#include "blocks/proposal_vote.hpp"

namespace qv {

Result<PayloadBytes> ProposalVote::to_bytes() const {
  const auto& u = unsigned_transaction;
  // One byte more than a proposal key payload: the u8 vote between address and fee.
  PayloadWriter out(734);
  out.integer(u.txtype);
  out.integer(u.time);
  write_labelled_hash(out, u.proposal_key, "proposal key");
  out.short_address(u.address, "Invalid proposal voter short address");
  out.integer(u.vote);
  out.integer(u.txfee);
  write_labelled_hash(out, signature, "proposal vote signature", kSignatureFieldSize);
  return out.finish();
}

}  // namespace qv
