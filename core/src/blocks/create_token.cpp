/*
 * Serializes a signed token creation into its binary payload.
 */
#include "blocks/create_token.hpp"

namespace qv {

Result<PayloadBytes> CreateTokenTransaction::to_bytes() const {
  const auto& u = unsigned_transaction;
  PayloadWriter out(725);
  out.integer(u.txtype);
  out.integer(u.time);
  out.short_address(u.creator, "Invalid creator short address");
  out.fixed_text(u.ticker, 15, "Invalid ticker length");
  out.integer(u.number);
  // A single byte between two 8-byte integers; the payload has no alignment padding.
  out.integer(u.hard_limit);
  out.integer(u.txfee);
  write_signature(out, signature);
  return out.finish();
}

}  // namespace qv
