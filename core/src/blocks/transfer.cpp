/*
 * Serializes a signed transfer into its fixed-width payload, signature last.
 */
#include "blocks/transfer.hpp"

namespace qv {

Result<PayloadBytes> TransferTransaction::to_bytes() const {
  const auto& u = unsigned_transaction;
  // 40 bytes of numbers and coin text, two 22-byte addresses and a 666-byte signature.
  PayloadWriter out(750);
  out.integer(u.txtype);
  out.integer(u.time);
  out.integer(u.value);
  out.fixed_text(u.coin, 15, "Invalid coin length");
  out.integer(u.nft_series);
  out.short_address(u.sender, "Invalid sender short address");
  out.short_address(u.receiver, "Invalid receiver short address");
  out.integer(u.txfee);
  write_signature(out, signature);
  return out.finish();
}

}  // namespace qv
