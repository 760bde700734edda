// The records of the read-only chain lookups that pure code builds from node replies: loan
// contracts and their payments, claimable collateral, and the token and NFT registries.
//
// They are answered to the page as they stand (the JSON encoding lives with the other view
// records in the app); amounts that may exceed 2^53 stay decimal texts. Texts that came
// from the node are data: nothing here or downstream in the back end builds markup of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// One payment made on a loan contract, every text as the node wrote it.
struct LoanPaymentHistoryView {
  std::string txid;
  std::string amount;
  std::string payer;
  std::string date;
};

// One loan contract. `start_timestamp`, `payment_number` and `grace_period` keep only the
// low bits of the node's numbers (the record's fixed widths); amounts are plain decimal.
struct LoanContractView {
  std::string contract;
  std::string status;
  std::uint32_t start_timestamp = 0;
  std::string lender;
  std::string borrower;
  std::string loan_asset;
  std::string loan_amount;
  std::string collateral;
  std::string collateral_amount;
  std::string payment_period;
  std::uint8_t payment_number = 0;
  std::string payment_amount;
  std::uint8_t grace_period = 0;
  std::string max_late_value;
  std::string confirmed_paid;
  std::string pending_paid;
  std::string remaining_balance;
  std::string remaining_after_pending;
  std::vector<LoanPaymentHistoryView> payments;
};

// A contract whose collateral the wallet may claim now, with its part and the reason.
struct CollateralClaimContractView {
  std::string contract;
  std::string role;
  std::string reason;
  std::string lender;
  std::string borrower;
  std::string loan_asset;
  std::string loan_amount;
  std::string collateral;
  std::string collateral_amount;
  std::string confirmed_paid;
  std::string pending_paid;
  std::string remaining_balance;
  std::string remaining_after_pending;
  std::string fee;
};

struct TokenListItemView {
  std::string ticker;
  std::string origin_txid;
};

struct NftListItemView {
  std::string nft_name;
  std::uint32_t series = 0;
  std::string origin_txid;
  std::uint8_t ownership_type = 0;
  std::string remaining_supply;
};

}  // namespace qv
