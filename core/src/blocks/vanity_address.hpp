// Vanity address (type 12): registers a vanity name for the signer's account. Unlike the
// other single-signature kinds it names its time `timestamp`.
#pragma once

#include "blocks/payload_writer.hpp"
#include "blocks/record.hpp"

namespace qv {

#define QV_VANITY_ADDRESS_FIELDS(FIELD)                                                   \
  FIELD(std::uint32_t, timestamp)                                                         \
  FIELD(std::string, address)         /* short address of the signer */                   \
  FIELD(std::string, vanity_address)  /* canonical vanity text, on the signer's network */ \
  FIELD(std::uint64_t, txfee)

struct UnsignedVanityAddressTransaction {
  QV_UNSIGNED_RECORD(UnsignedVanityAddressTransaction, QV_VANITY_ADDRESS_FIELDS)
  std::string hash() const { return transaction_hash(*this); }
};

struct VanityAddressTransaction {
  QV_SIGNED_RECORD(VanityAddressTransaction, UnsignedVanityAddressTransaction, "unsigned_vanity_address",
                   QV_SIGNATURE_TEXT)
  // 723 bytes.
  Result<PayloadBytes> to_bytes() const;
};

}  // namespace qv
