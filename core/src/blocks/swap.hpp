// Swap (type 6): sender 1 gives asset 1 to sender 2 and receives asset 2 in one transaction
// that both sign. Both signatures sign the same digest text, the hash of the unsigned record.
#pragma once

#include <string_view>

#include "blocks/payload_writer.hpp"
#include "blocks/record.hpp"
#include "blocks/signing.hpp"

namespace qv {

#define QV_SWAP_FIELDS(FIELD)                                                                  \
  FIELD(std::uint32_t, timestamp)         /* when the offer was made */                        \
  FIELD(std::uint32_t, offer_expiration)  /* until when it may be completed */                 \
  FIELD(std::string, ticker1)             /* asset 1, padded asset identifier */               \
  FIELD(std::uint32_t, nft_series1)                                                            \
  FIELD(std::uint64_t, value1)            /* what sender 1 gives */                            \
  FIELD(std::string, ticker2)                                                                  \
  FIELD(std::uint32_t, nft_series2)                                                            \
  FIELD(std::uint64_t, value2)            /* what sender 2 gives */                            \
  FIELD(std::string, sender1)             /* short address of the party making the offer */    \
  FIELD(std::string, sender2)             /* short address of the counterparty */              \
  FIELD(std::uint64_t, tip1)              /* miner tip of sender 1, in asset 1 */              \
  FIELD(std::uint64_t, tip2)              /* miner tip of sender 2, in asset 2 */              \
  FIELD(std::uint64_t, txfee1)            /* base-coin fee of sender 1 */                      \
  FIELD(std::uint64_t, txfee2)

struct UnsignedSwapTransaction {
  QV_UNSIGNED_RECORD(UnsignedSwapTransaction, QV_SWAP_FIELDS)
  std::string hash() const { return transaction_hash(*this); }
  // Hashes the record and signs the digest text with `private_key_hex`: the signature text,
  // or the signing failure.
  Result<std::string> hash_and_sign(std::string_view private_key_hex) const {
    return sign_record_hash(*this, private_key_hex);
  }
};

struct SwapTransaction {
  QV_SIGNED_RECORD(SwapTransaction, UnsignedSwapTransaction, "unsigned_swap", QV_TWO_SIGNATURE_TEXTS)
  // 1471 bytes.
  Result<PayloadBytes> to_bytes() const;
};

}  // namespace qv
