/*
 * Serializes a signed burn into its binary payload.
 */
#include "blocks/burn.hpp"

namespace qv {

Result<PayloadBytes> BurnTransaction::to_bytes() const {
  const auto& u = unsigned_transaction;
  // Sum of the widths: 1 + 4 + 22 + 15 + 4 + 8 + 8 + 666.
  PayloadWriter out(728);
  out.integer(u.txtype);
  out.integer(u.time);
  out.short_address(u.address, "Invalid burn short address");
  out.fixed_text(u.coin, 15, "Invalid coin length");
  out.integer(u.nft_series);
  out.integer(u.value);
  out.integer(u.txfee);
  write_signature(out, signature);
  return out.finish();
}

}  // namespace qv
