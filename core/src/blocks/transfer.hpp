// Transfer (type 2): moves an amount of one asset from the signer to a receiver.
#pragma once

#include "blocks/payload_writer.hpp"
#include "blocks/record.hpp"

namespace qv {

#define QV_TRANSFER_FIELDS(FIELD)                                                                    \
  FIELD(std::uint32_t, time)         /* seconds since 1970-01-01 00:00 UTC */                       \
  FIELD(std::uint64_t, value)        /* atomic units */                                             \
  FIELD(std::string, coin)           /* padded asset identifier, 15 bytes */                        \
  FIELD(std::uint32_t, nft_series)   /* 0 for a coin or a token */                                  \
  FIELD(std::string, sender)         /* short address of the signer */                              \
  FIELD(std::string, receiver)       /* short address */                                            \
  FIELD(std::uint64_t, txfee)

struct UnsignedTransferTransaction {
  QV_UNSIGNED_RECORD(UnsignedTransferTransaction, QV_TRANSFER_FIELDS)
  std::string hash() const { return transaction_hash(*this); }
};

struct TransferTransaction {
  QV_SIGNED_RECORD(TransferTransaction, UnsignedTransferTransaction, "unsigned_transfer", QV_SIGNATURE_TEXT)
  // 750 bytes: type, time, value, coin, nft_series, sender, receiver, txfee, signature.
  Result<PayloadBytes> to_bytes() const;
};

}  // namespace qv
