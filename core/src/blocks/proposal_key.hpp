// Proposal key (type 200): registers a proposal by the hash of its document. Governance kinds
// are only ever written into a payload from signed JSON handed to the writer: they have no
// JSON form and no hash operation. The field order is the payload order.
#pragma once

#include "blocks/payload_writer.hpp"
#include "blocks/record.hpp"

namespace qv {

#define QV_PROPOSAL_KEY_FIELDS(FIELD)                                         \
  FIELD(std::uint32_t, time)                                                  \
  FIELD(std::string, proposal_hash)  /* 64 hexadecimal digits */              \
  FIELD(std::string, address)        /* short address of the signer */        \
  FIELD(std::uint64_t, txfee)

struct UnsignedProposalKey {
  static constexpr bool has_json_forms = false;
  QV_UNSIGNED_RECORD(UnsignedProposalKey, QV_PROPOSAL_KEY_FIELDS)
};

struct ProposalKey {
  QV_SIGNED_RECORD(ProposalKey, UnsignedProposalKey, "", QV_SIGNATURE_TEXT)
  // 733 bytes; the hash and the signature must have their exact widths.
  Result<PayloadBytes> to_bytes() const;
};

}  // namespace qv
