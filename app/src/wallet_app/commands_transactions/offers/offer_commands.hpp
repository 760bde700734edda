// Swap and loan offers: the active wallet states the terms as the first party (sender1 of a
// swap, lender of a loan contract), signs them in "signature1" and saves the half-signed
// transaction, with an empty "signature2", in the folder of unbroadcast transactions for the
// counterparty to import, co-sign and send. Nothing goes to a node except one vanity lookup
// when the counterparty is given by a vanity address.
//
// The flat signed JSON: "txtype", the record's fields in record order (so those entries
// written compactly are exactly the bytes hashed), "hash", "signature1", "signature2".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/json.hpp"
#include "common/result.hpp"
#include "common/secret.hpp"
#include "common/task.hpp"
#include "wallet_app/views.hpp"

namespace qv {

struct WalletState;

// Each party's fixed fee (one coin) and the longest offer (720 hours, 30 days).
inline constexpr std::uint64_t kSwapPartyFee = 100000000;
inline constexpr std::uint32_t kLongestSwapOfferHours = 720;
// The lender's fixed fee (three coins).
inline constexpr std::uint64_t kLoanLenderFee = 300000000;

struct SwapOfferTerms {
  std::string ticker1;
  std::uint32_t nft_series1 = 0;
  std::string value1;
  std::string ticker2;
  std::uint32_t nft_series2 = 0;
  std::string value2;
  std::string sender2;
  std::string tip1;
  std::string tip2;
  std::uint32_t expiration_hours = 0;
};

struct LoanOfferTerms {
  std::string loan_coin;
  std::string loan_amount;
  std::string borrower;
  std::string collateral;
  std::string collateral_amount;
  std::string payment_period;
  std::uint8_t payment_number = 0;
  std::string payment_amount;
  std::uint8_t grace_period = 0;
  std::string max_late_value;
  std::uint32_t start_timestamp = 0;
};

// The signed swap offer, or the first failure in this order: signing parts, the
// counterparty ("Counterparty ..." texts of the address lookup), "Counterparty cannot be the
// active wallet address.", both assets, the four amounts ("Offered amount", "Requested
// amount", "Sender1 tip", "Sender2 tip"), "Both swap amounts must be greater than zero.",
// "Swap expiration must be between 1 and 720 hours.", the clock, "Swap expiration
// overflowed.", "Failed to sign swap offer: ...".
Task<Result<Json>> build_swap_offer_json(WalletState& state, const std::optional<SecretString>& wallet_key,
                                         const std::string& broadcast_node, const SwapOfferTerms& terms);

// The signed loan offer, or the first failure in this order: signing parts, the borrower,
// "Borrower cannot be the active lender wallet.", the loan asset, the collateral, the four
// amounts, then the schedule's rules, the payment period, "Failed to sign loan offer: ...".
Task<Result<Json>> build_loan_offer_json(WalletState& state, const std::optional<SecretString>& wallet_key,
                                         const std::string& broadcast_node, const LoanOfferTerms& terms);

// The commands: "No wallet is loaded." first, then the builder, then the store; the saved
// file's review and path.
Task<Result<SavedLoanOfferView>> save_swap_offer(WalletState& state, const std::optional<SecretString>& wallet_key,
                                                 const std::string& broadcast_node, const std::string& ticker1,
                                                 std::uint32_t nft_series1, const std::string& value1,
                                                 const std::string& ticker2, std::uint32_t nft_series2,
                                                 const std::string& value2, const std::string& sender2,
                                                 const std::string& tip1, const std::string& tip2,
                                                 std::uint32_t expiration_hours);

Task<Result<SavedLoanOfferView>> save_loan_offer(WalletState& state, const std::optional<SecretString>& wallet_key,
                                                 const std::string& broadcast_node, const std::string& loan_coin,
                                                 const std::string& loan_amount, const std::string& borrower,
                                                 const std::string& collateral, const std::string& collateral_amount,
                                                 const std::string& payment_period, std::uint8_t payment_number,
                                                 const std::string& payment_amount, std::uint8_t grace_period,
                                                 const std::string& max_late_value, std::uint32_t start_timestamp);

}  // namespace qv
