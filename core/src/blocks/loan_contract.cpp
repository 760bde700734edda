/*
 * Serializes a loan contract signed by both parties into its binary payload.
 */
#include "blocks/loan_contract.hpp"

namespace qv {

Result<PayloadBytes> LoanContractTransaction::to_bytes() const {
  const auto& u = unsigned_transaction;
  // Tested ahead of the writer, so a wrong width here is reported even when the lender address is
  // bad too. The text() calls below rely on it, as they check no width.
  if (u.loan_coin.size() != 15 || u.collateral.size() != 21 || u.payment_period.size() != 1) {
    return fail("Invalid fixed-width loan transaction field");
  }
  PayloadWriter out(1492);
  out.integer(u.txtype);
  out.integer(u.timestamp);
  out.text(u.loan_coin);
  out.integer(u.loan_amount);
  out.short_address(u.lender, "Invalid lender short address");
  out.text(u.collateral);
  out.integer(u.collateral_amount);
  out.short_address(u.borrower, "Invalid borrower short address");
  out.text(u.payment_period);
  out.integer(u.payment_number);
  out.integer(u.payment_amount);
  out.integer(u.grace_period);
  out.integer(u.max_late_value);
  out.integer(u.txfee);
  out.hex(hash, kHashFieldSize, "Invalid hash hex: ", "Invalid hash length");
  // The field name goes into the message, which tells the two signatures apart.
  write_signature(out, signature1, "signature1");
  write_signature(out, signature2, "signature2");
  return out.finish();
}

}  // namespace qv
