/*
 * Serializes a two-party swap: the unsigned fields in record order, then both signatures.
 */
#include "blocks/swap.hpp"

namespace qv {

Result<PayloadBytes> SwapTransaction::to_bytes() const {
  const auto& u = unsigned_transaction;
  // The unsigned fields take 139 bytes, with two 15-byte tickers and two 22-byte addresses; two
  // 666-byte signatures make up the rest.
  PayloadWriter out(1471);
  out.integer(u.txtype);
  out.integer(u.timestamp);
  out.integer(u.offer_expiration);
  out.fixed_text(u.ticker1, 15, "Invalid ticker1 length");
  out.integer(u.nft_series1);
  out.integer(u.value1);
  out.fixed_text(u.ticker2, 15, "Invalid ticker2 length");
  out.integer(u.nft_series2);
  out.integer(u.value2);
  out.short_address(u.sender1, "Invalid sender1 short address");
  out.short_address(u.sender2, "Invalid sender2 short address");
  out.integer(u.tip1);
  out.integer(u.tip2);
  out.integer(u.txfee1);
  out.integer(u.txfee2);
  // Exchanging the two signatures would keep the length at 1471, so their order must be kept here.
  write_signature(out, signature1, "signature1");
  write_signature(out, signature2, "signature2");
  return out.finish();
}

}  // namespace qv
