// Proposal vote (type 201). A governance kind: no JSON form, no hash operation; field order
// is the payload order.
#pragma once

#include "blocks/payload_writer.hpp"
#include "blocks/record.hpp"

namespace qv {

#define QV_PROPOSAL_VOTE_FIELDS(FIELD)                                      \
  FIELD(std::uint32_t, time)                                                \
  FIELD(std::string, proposal_key)  /* 64 hexadecimal digits */             \
  FIELD(std::string, address)       /* short address of the voter */        \
  FIELD(std::uint8_t, vote)         /* carried as given */                  \
  FIELD(std::uint64_t, txfee)

struct UnsignedProposalVote {
  static constexpr bool has_json_forms = false;
  QV_UNSIGNED_RECORD(UnsignedProposalVote, QV_PROPOSAL_VOTE_FIELDS)
};

struct ProposalVote {
  QV_SIGNED_RECORD(ProposalVote, UnsignedProposalVote, "", QV_SIGNATURE_TEXT)
  // 734 bytes.
  Result<PayloadBytes> to_bytes() const;
};

}  // namespace qv
