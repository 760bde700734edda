// Marketing (type 5): one entry of a marketing campaign.
#pragma once

#include "blocks/payload_writer.hpp"
#include "blocks/record.hpp"

namespace qv {

#define QV_MARKETING_FIELDS(FIELD)                                                            \
  FIELD(std::uint32_t, time)                                                                  \
  FIELD(std::uint64_t, campaign)                                                              \
  FIELD(std::string, ad_type)            /* "banner", "social" or "text", filled to 6 bytes */ \
  FIELD(std::string, keyword)            /* ASCII, filled to 40 bytes */                       \
  FIELD(std::string, displayed)          /* display location, ASCII, filled to 100 bytes */    \
  FIELD(std::uint8_t, impression)                                                             \
  FIELD(std::uint8_t, click)                                                                  \
  FIELD(std::uint16_t, impression_value) /* cents */                                          \
  FIELD(std::uint16_t, click_value)      /* cents */                                          \
  FIELD(std::string, advertiser)         /* short address of the signer */                    \
  FIELD(std::uint64_t, txfee)

struct UnsignedMarketingTransaction {
  QV_UNSIGNED_RECORD(UnsignedMarketingTransaction, QV_MARKETING_FIELDS)
  std::string hash() const { return transaction_hash(*this); }
};

struct MarketingTransaction {
  QV_SIGNED_RECORD(MarketingTransaction, UnsignedMarketingTransaction, "unsigned_marketing", QV_SIGNATURE_TEXT)
  // 861 bytes.
  Result<PayloadBytes> to_bytes() const;
};

}  // namespace qv
