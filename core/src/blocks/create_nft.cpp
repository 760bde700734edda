/*
 * Serializes a signed NFT creation into its binary payload.
 */
#include "blocks/create_nft.hpp"

namespace qv {

Result<PayloadBytes> CreateNftTransaction::to_bytes() const {
  const auto& u = unsigned_transaction;
  PayloadWriter out(922);
  out.integer(u.txtype);
  out.integer(u.time);
  out.short_address(u.creator, "Invalid creator short address");
  out.integer(u.series);
  out.integer(u.ownership_type);
  // fixed_text compares the width and never pads, so a 3-character name must arrive already filled
  // to 15 bytes, or the payload fails.
  out.fixed_text(u.nft_name, 15, "Invalid nft_name length");
  out.fixed_text(u.item_ipfs, 100, "Invalid item_ipfs length");
  out.integer(u.count);
  out.fixed_text(u.desc, 100, "Invalid desc length");
  out.integer(u.txfee);
  write_signature(out, signature);
  return out.finish();
}

}  // namespace qv
