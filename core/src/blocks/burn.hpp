// Burn (type 10): destroys an amount of an asset that the signer holds.
#pragma once

#include "blocks/payload_writer.hpp"
#include "blocks/record.hpp"

namespace qv {

#define QV_BURN_FIELDS(FIELD)                                            \
  FIELD(std::uint32_t, time)                                             \
  FIELD(std::string, address)       /* short address of the signer */    \
  FIELD(std::string, coin)          /* padded asset identifier, 15 bytes */ \
  FIELD(std::uint32_t, nft_series)  /* 0 for a token */                  \
  FIELD(std::uint64_t, value)                                            \
  FIELD(std::uint64_t, txfee)

struct UnsignedBurnTransaction {
  QV_UNSIGNED_RECORD(UnsignedBurnTransaction, QV_BURN_FIELDS)
  std::string hash() const { return transaction_hash(*this); }
};

struct BurnTransaction {
  QV_SIGNED_RECORD(BurnTransaction, UnsignedBurnTransaction, "unsigned_burn", QV_SIGNATURE_TEXT)
  // 728 bytes.
  Result<PayloadBytes> to_bytes() const;
};

}  // namespace qv
