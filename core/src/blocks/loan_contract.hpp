// Loan contract (type 7): the lender lends an amount of an asset to the borrower against
// collateral, repaid in a schedule of equal payments. Signed by both; the signed record also
// carries the transaction hash as its producer gave it.
#pragma once

#include <string_view>
#include <utility>

#include "blocks/payload_writer.hpp"
#include "blocks/record.hpp"
#include "blocks/signing.hpp"

namespace qv {

#define QV_LOAN_CONTRACT_FIELDS(FIELD)                                                             \
  FIELD(std::uint32_t, timestamp)          /* start of the loan; due dates count from here */      \
  FIELD(std::string, loan_coin)            /* padded asset identifier, 15 bytes */                 \
  FIELD(std::uint64_t, loan_amount)                                                                \
  FIELD(std::string, lender)               /* short address */                                     \
  FIELD(std::string, collateral)           /* padded collateral name or base-coin ticker, 21 bytes */ \
  FIELD(std::uint64_t, collateral_amount)                                                          \
  FIELD(std::string, borrower)             /* short address */                                     \
  FIELD(std::string, payment_period)       /* "d", "w" or "m" */                                   \
  FIELD(std::uint8_t, payment_number)                                                              \
  FIELD(std::uint64_t, payment_amount)                                                             \
  FIELD(std::uint8_t, grace_period)        /* payments that may fall due before a claim */         \
  FIELD(std::uint64_t, max_late_value)     /* overdue amount tolerated before a claim */           \
  FIELD(std::uint64_t, txfee)

struct UnsignedLoanContractTransaction {
  QV_UNSIGNED_RECORD(UnsignedLoanContractTransaction, QV_LOAN_CONTRACT_FIELDS)
  std::string hash() const { return transaction_hash(*this); }
  // Hashes the record and signs the digest text: (digest text, signature text), or the
  // signing failure.
  Result<std::pair<std::string, std::string>> hash_and_sign(std::string_view private_key_hex) const {
    std::string digest = hash();
    auto signature = Wallet::sign_transaction(digest, private_key_hex);
    if (!signature) return fail(std::move(signature.error()));
    return std::pair{std::move(digest), std::move(*signature)};
  }
};

struct LoanContractTransaction {
  QV_SIGNED_RECORD(LoanContractTransaction, UnsignedLoanContractTransaction, "unsigned_loan_contract",
                   QV_HASH_AND_TWO_SIGNATURE_TEXTS)
  // 1492 bytes. The three fixed-width texts are checked before anything is written.
  Result<PayloadBytes> to_bytes() const;
};

}  // namespace qv
