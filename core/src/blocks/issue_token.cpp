/*
 * Serializes a signed token issue into its binary payload.
 */
#include "blocks/issue_token.hpp"

namespace qv {

Result<PayloadBytes> IssueTokenTransaction::to_bytes() const {
  const auto& u = unsigned_transaction;
  // One byte less than the 725 of a token creation, which also carries hard_limit.
  PayloadWriter out(724);
  out.integer(u.txtype);
  out.integer(u.time);
  out.short_address(u.creator, "Invalid issue-token creator short address");
  out.fixed_text(u.ticker, 15, "Invalid ticker length");
  out.integer(u.number);
  out.integer(u.txfee);
  write_signature(out, signature);
  return out.finish();
}

}  // namespace qv
