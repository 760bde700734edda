// Issue token (type 11): issues a further amount of an existing token.
#pragma once

#include "blocks/payload_writer.hpp"
#include "blocks/record.hpp"

namespace qv {

#define QV_ISSUE_TOKEN_FIELDS(FIELD)                                               \
  FIELD(std::uint32_t, time)                                                       \
  FIELD(std::string, creator)   /* short address of the signer, the token's creator */ \
  FIELD(std::string, ticker)    /* padded asset identifier, 15 bytes */            \
  FIELD(std::uint64_t, number)  /* amount issued */                                \
  FIELD(std::uint64_t, txfee)

struct UnsignedIssueTokenTransaction {
  QV_UNSIGNED_RECORD(UnsignedIssueTokenTransaction, QV_ISSUE_TOKEN_FIELDS)
  std::string hash() const { return transaction_hash(*this); }
};

struct IssueTokenTransaction {
  QV_SIGNED_RECORD(IssueTokenTransaction, UnsignedIssueTokenTransaction, "unsigned_issue_token", QV_SIGNATURE_TEXT)
  // 724 bytes.
  Result<PayloadBytes> to_bytes() const;
};

}  // namespace qv
