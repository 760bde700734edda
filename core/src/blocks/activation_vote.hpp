// Activation vote (type 202). A governance kind: no JSON form, no hash operation; field order
// is the payload order.
#pragma once

#include "blocks/payload_writer.hpp"
#include "blocks/record.hpp"

namespace qv {

#define QV_ACTIVATION_VOTE_FIELDS(FIELD)                                                  \
  FIELD(std::uint32_t, time)                                                              \
  FIELD(std::string, proposal_key)          /* 64 hexadecimal digits */                   \
  FIELD(std::string, development_hash)      /* 64 hexadecimal digits */                   \
  FIELD(std::string, development_location)  /* exactly 100 ASCII bytes in a payload */   \
  FIELD(std::string, address)               /* short address of the voter */              \
  FIELD(std::uint8_t, vote)                                                               \
  FIELD(std::uint64_t, txfee)

struct UnsignedActivationVote {
  static constexpr bool has_json_forms = false;
  QV_UNSIGNED_RECORD(UnsignedActivationVote, QV_ACTIVATION_VOTE_FIELDS)
};

struct ActivationVote {
  QV_SIGNED_RECORD(ActivationVote, UnsignedActivationVote, "", QV_SIGNATURE_TEXT)
  // 866 bytes.
  Result<PayloadBytes> to_bytes() const;
};

}  // namespace qv
