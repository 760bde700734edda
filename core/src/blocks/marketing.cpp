/*
 * Serializes a signed marketing entry into its binary payload.
 */
#include "blocks/marketing.hpp"

namespace qv {

Result<PayloadBytes> MarketingTransaction::to_bytes() const {
  const auto& u = unsigned_transaction;
  PayloadWriter out(861);
  out.integer(u.txtype);
  out.integer(u.time);
  out.integer(u.campaign);
  out.fixed_text(u.ad_type, 6, "Invalid ad_type length");
  out.fixed_text(u.keyword, 40, "Invalid keyword length");
  out.fixed_text(u.displayed, 100, "Invalid displayed length");
  out.integer(u.impression);
  out.integer(u.click);
  // The field types set the widths: the two counts above take one byte each, the two values two
  // bytes, low byte first, so 300 cents becomes 2C 01.
  out.integer(u.impression_value);
  out.integer(u.click_value);
  out.short_address(u.advertiser, "Invalid advertiser short address");
  out.integer(u.txfee);
  write_signature(out, signature);
  return out.finish();
}

}  // namespace qv
