// Create token (type 3): creates a token.
#pragma once

#include "blocks/payload_writer.hpp"
#include "blocks/record.hpp"

namespace qv {

#define QV_CREATE_TOKEN_FIELDS(FIELD)                                                     \
  FIELD(std::uint32_t, time)                                                              \
  FIELD(std::string, creator)      /* short address of the signer */                      \
  FIELD(std::string, ticker)       /* padded asset identifier, 15 bytes */                \
  FIELD(std::uint64_t, number)     /* amount created, atomic units */                     \
  FIELD(std::uint8_t, hard_limit)  /* 1: no further issue ever; 0: issue may add to it */ \
  FIELD(std::uint64_t, txfee)

struct UnsignedCreateTokenTransaction {
  QV_UNSIGNED_RECORD(UnsignedCreateTokenTransaction, QV_CREATE_TOKEN_FIELDS)
  std::string hash() const { return transaction_hash(*this); }
};

struct CreateTokenTransaction {
  QV_SIGNED_RECORD(CreateTokenTransaction, UnsignedCreateTokenTransaction, "unsigned_create_token", QV_SIGNATURE_TEXT)
  // 725 bytes.
  Result<PayloadBytes> to_bytes() const;
};

}  // namespace qv
