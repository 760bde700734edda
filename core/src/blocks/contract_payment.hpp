// Loan payment (type 8): the borrower pays back part of a loan. The signed record carries the
// transaction hash as its producer gave it.
#pragma once

#include "blocks/payload_writer.hpp"
#include "blocks/record.hpp"

namespace qv {

#define QV_CONTRACT_PAYMENT_FIELDS(FIELD)                                                       \
  FIELD(std::uint32_t, timestamp)                                                               \
  FIELD(std::uint64_t, payback_amount)  /* in the loan's asset */                               \
  FIELD(std::string, contract_hash)     /* transaction hash of the loan contract */             \
  FIELD(std::string, address)           /* short address of the signer, the borrower */         \
  FIELD(std::uint64_t, tip)             /* miner tip, in the loan's asset */                    \
  FIELD(std::uint64_t, txfee)

struct UnsignedContractPaymentTransaction {
  QV_UNSIGNED_RECORD(UnsignedContractPaymentTransaction, QV_CONTRACT_PAYMENT_FIELDS)
  std::string hash() const { return transaction_hash(*this); }
};

struct ContractPaymentTransaction {
  QV_SIGNED_RECORD(ContractPaymentTransaction, UnsignedContractPaymentTransaction, "unsigned_contract_payment",
                   QV_HASH_AND_SIGNATURE_TEXTS)
  // 781 bytes.
  Result<PayloadBytes> to_bytes() const;
};

}  // namespace qv
