// Collateral claim (type 9): the lender claims the collateral of a loan whose payments are too
// far behind, or the borrower takes it back after repaying in full.
#pragma once

#include "blocks/payload_writer.hpp"
#include "blocks/record.hpp"

namespace qv {

#define QV_COLLATERAL_CLAIM_FIELDS(FIELD)                                               \
  FIELD(std::uint32_t, time)                                                            \
  FIELD(std::string, contract_hash)  /* transaction hash of the loan contract */        \
  FIELD(std::string, address)        /* short address of the signer, the claimant */    \
  FIELD(std::uint64_t, txfee)

struct UnsignedCollateralClaimTransaction {
  QV_UNSIGNED_RECORD(UnsignedCollateralClaimTransaction, QV_COLLATERAL_CLAIM_FIELDS)
  std::string hash() const { return transaction_hash(*this); }
};

struct CollateralClaimTransaction {
  QV_SIGNED_RECORD(CollateralClaimTransaction, UnsignedCollateralClaimTransaction, "unsigned_collateral_claim",
                   QV_SIGNATURE_TEXT)
  // 733 bytes.
  Result<PayloadBytes> to_bytes() const;
};

}  // namespace qv
