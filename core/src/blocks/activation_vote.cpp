/*
 * Serializes a signed activation vote into its binary payload, in payload order, through a writer
 * that keeps the first failure.
 */
#include "blocks/activation_vote.hpp"

#include "common/text.hpp"

namespace qv {

Result<PayloadBytes> ActivationVote::to_bytes() const {
  const auto& u = unsigned_transaction;
  PayloadWriter out(866);
  out.integer(u.txtype);
  out.integer(u.time);
  write_labelled_hash(out, u.proposal_key, "proposal key");
  write_labelled_hash(out, u.development_hash, "development document hash");
  const auto& location = u.development_location;
  // text() checks no width, so the check has to stand before it: a location of 99 bytes would move
  // every later field one byte forward.
  out.require(location.size() == 100 && is_ascii(location), "Development location must be exactly 100 ASCII bytes");
  out.text(location);
  out.short_address(u.address, "Invalid activation voter short address");
  out.integer(u.vote);
  out.integer(u.txfee);
  write_labelled_hash(out, signature, "activation vote signature", kSignatureFieldSize);
  return out.finish();
}

}  // namespace qv
