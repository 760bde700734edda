// The loan contract text of a node on arbitrary bytes, and the claim rule over whatever it
// reads: every answer is a list or a text, never a crash, an overflow or a partial list.
#include <cstddef>
#include <cstdint>
#include <span>

#include "lookups/collateral_claim.hpp"
#include "lookups/list_orderings.hpp"
#include "lookups/loan_contracts.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> reply(data, size);
  if (auto contracts = qv::parse_contract_list(reply)) {
    qv::sort_loan_contracts_newest_first(*contracts);
    for (const qv::LoanContractView& contract : *contracts) {
      // The parties as the contract names them, at a time taken from the contract itself.
      const std::uint64_t now = std::uint64_t{contract.start_timestamp} * 3 + size;
      (void)qv::collateral_claim_reason(contract, contract.lender, now);
      (void)qv::collateral_claim_reason(contract, contract.borrower, now);
      (void)qv::is_active_borrower_loan(contract, contract.borrower);
    }
  }
  if (auto fields = qv::parse_single_contract_fields(reply)) (void)qv::loan_contract_view(std::move(*fields));
  return 0;
}
