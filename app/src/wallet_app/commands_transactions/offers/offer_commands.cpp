/*
 * Builds swap and loan offers signed by the active wallet and saves them half-signed for the other
 * party. Each save command packs its arguments into a terms struct and wraps the matching builder
 * in a callback; the shared save step runs that callback, stores the JSON and reports the file's
 * path. A builder takes the signing parts, resolves the other party's address, checks the terms,
 * creates the record and signs it. The checks run before the record exists, so terms that break a
 * rule are never signed.
 */
#include "wallet_app/commands_transactions/offers/offer_commands.hpp"

#include <functional>
#include <limits>
#include <utility>

#include "blocks/loan_contract.hpp"
#include "blocks/swap.hpp"
#include "common/asset_names.hpp"
#include "common/text.hpp"
#include "composition/transaction_fields.hpp"
#include "config/base_coin.hpp"
#include "wallet_app/commands_network_cache/store_files.hpp"
#include "wallet_app/commands_transactions/chain_lookups.hpp"
#include "wallet_app/commands_transactions/composition/transaction_composition.hpp"
#include "wallet_app/commands_transactions/unbroadcast/unbroadcast_store.hpp"

namespace qv {
namespace {

// Only the save step of the frame is used: the signer key it checks against the wallet.
const TransactionKind kSwapOfferKind{.txtype = 6,
                                     .signer_key = "sender1",
                                     .fee_label = "",
                                     .fee_minimum = kSwapPartyFee,
                                     .fee_phrase = "",
                                     .sign_failure = "Failed to sign swap offer",
                                     .serialize_failure = "",
                                     .broadcast_label = ""};
// The signer key names the JSON field that holds the active wallet's address: the lender here,
// sender1 in a swap.
const TransactionKind kLoanOfferKind{.txtype = 7,
                                     .signer_key = "lender",
                                     .fee_label = "",
                                     .fee_minimum = kLoanLenderFee,
                                     .fee_phrase = "",
                                     .sign_failure = "Failed to sign loan offer",
                                     .serialize_failure = "",
                                     .broadcast_label = ""};

// The parties' addresses, trimmed, must differ.
bool same_party(std::string_view a, std::string_view b) { return trim_white_space(a) == trim_white_space(b); }

// The amounts in order, each with its label; the first that does not parse fails.
template <std::size_t N>
Result<std::array<std::uint64_t, N>> parse_amounts(const std::array<std::pair<const std::string*, std::string_view>, N>& texts) {
  // The texts are held by pointer and not copied, so the strings must outlive the call; both
  // builders point into their `terms`. The label goes to the parser with each text, which lets a
  // failure be tied to its amount.
  std::array<std::uint64_t, N> amounts{};
  for (std::size_t i = 0; i < N; ++i) {
    auto amount = parse_atomic_u64(*texts[i].first, texts[i].second);
    if (!amount) return fail(amount.error());
    amounts[i] = *amount;
  }
  return amounts;
}

// The flat offer JSON: the record's fields, the hash, the maker's signature, an empty second.
template <class Record>
Json offer_json(const Record& record, std::string hash, std::string signature1) {
  // The record's fields go in first and the three extra entries after them, since the hash covers
  // the record alone. The empty second signature marks the place the counterparty fills in.
  Json json = flat_signed_fields(record);
  json["hash"] = std::move(hash);
  json["signature1"] = std::move(signature1);
  json["signature2"] = "";
  return json;
}

// `build` is awaited before the save ends: what it refers to stays alive while it runs.
Task<Result<SavedLoanOfferView>> save_offer(WalletState& state, const TransactionKind& kind,
                                            const std::function<Task<Result<Json>>()>& build) {
  auto review = co_await save_composed_transaction(state, kind, build);
  if (!review) co_return fail(review.error());
  auto folder = unbroadcast_dir();
  if (!folder) co_return fail(folder.error());
  // The path is worked out before the review is moved into the result, because the move may leave
  // its file name empty.
  std::string path = path_display_text(*folder / review->file_name);
  co_return SavedLoanOfferView{std::move(*review), std::move(path)};
}

}  // namespace

Task<Result<Json>> build_swap_offer_json(WalletState& state, const std::optional<SecretString>& wallet_key,
                                         const std::string& broadcast_node, const SwapOfferTerms& terms) {
  // Address and private key are taken together, once, before the first suspension. The record
  // therefore names the same wallet that signs it, even if the user switches wallets during the
  // address lookup.
  auto parts = active_wallet_signing_parts(state, wallet_key_view(wallet_key));
  if (!parts) co_return fail(parts.error());
  auto counterparty = co_await resolve_transaction_address(state, broadcast_node, terms.sender2, "Counterparty");
  if (!counterparty) co_return fail(counterparty.error());
  // The resolved address is compared, not the typed text, so a vanity address that leads back to
  // the active wallet is refused too.
  if (same_party(parts->short_address, *counterparty)) {
    co_return fail(std::string("Counterparty cannot be the active wallet address."));
  }
  auto ticker1 = padded_coin_field(terms.ticker1);
  if (!ticker1) co_return fail(ticker1.error());
  auto ticker2 = padded_coin_field(terms.ticker2);
  if (!ticker2) co_return fail(ticker2.error());
  // The order of this list must match the names unpacked below: all four values have the same
  // type, so a swapped pair would compile and change the offer.
  auto amounts = parse_amounts<4>({{{&terms.value1, "Offered amount"},
                                    {&terms.value2, "Requested amount"},
                                    {&terms.tip1, "Sender1 tip"},
                                    {&terms.tip2, "Sender2 tip"}}});
  if (!amounts) co_return fail(amounts.error());
  const auto [value1, value2, tip1, tip2] = *amounts;
  // Tips are not tested here and may be zero.
  if (value1 == 0 || value2 == 0) co_return fail(std::string("Both swap amounts must be greater than zero."));
  if (terms.expiration_hours == 0 || terms.expiration_hours > kLongestSwapOfferHours) {
    co_return fail(std::string("Swap expiration must be between 1 and 720 hours."));
  }
  auto now = composition_time();
  if (!now) co_return fail(now.error());
  // Added in 64 bits so that an overflow can be seen. With a clock of 4294000000 and 720 hours the
  // sum is 4294000000 + 2592000 = 4296592000, above the 32-bit limit of 4294967295, and is
  // refused; in 32 bits it would wrap to 1624704, a time long past.
  const std::uint64_t expiration = std::uint64_t{*now} + std::uint64_t{terms.expiration_hours} * 3600;
  if (expiration > std::numeric_limits<std::uint32_t>::max()) {
    co_return fail(std::string("Swap expiration overflowed."));
  }

  // The active wallet's asset, series and amount come before the counterparty's. Both fees are
  // fixed here, so the first signature already covers what the second party pays.
  const auto record = UnsignedSwapTransaction::create(
      6, *now, static_cast<std::uint32_t>(expiration), *ticker1, terms.nft_series1, value1, *ticker2,
      terms.nft_series2, value2, parts->short_address, *counterparty, tip1, tip2, kSwapPartyFee, kSwapPartyFee);
  // Signing a swap record returns just the signature, so the hash is taken separately; the loan
  // record returns both together.
  std::string hash = record.hash();
  auto signature = record.hash_and_sign(parts->private_key.view());
  if (!signature) co_return fail("Failed to sign swap offer", signature.error());
  co_return offer_json(record, std::move(hash), std::move(*signature));
}

Task<Result<Json>> build_loan_offer_json(WalletState& state, const std::optional<SecretString>& wallet_key,
                                         const std::string& broadcast_node, const LoanOfferTerms& terms) {
  // As with the swap, one snapshot of the wallet supplies both the lender address and the signing
  // key across the suspension below.
  auto parts = active_wallet_signing_parts(state, wallet_key_view(wallet_key));
  if (!parts) co_return fail(parts.error());
  auto borrower = co_await resolve_transaction_address(state, broadcast_node, terms.borrower, "Borrower");
  if (!borrower) co_return fail(borrower.error());
  if (same_party(parts->short_address, *borrower)) {
    co_return fail(std::string("Borrower cannot be the active lender wallet."));
  }
  auto loan_coin = padded_coin_field(terms.loan_coin);
  if (!loan_coin) co_return fail(loan_coin.error());
  // The base coin is needed before the collateral can be judged, because the base coin itself is
  // accepted as collateral.
  auto base = basecoin();
  if (!base) co_return fail(base.error());
  const auto collateral = padded_loan_collateral_input_or_base(terms.collateral, *base);
  if (!collateral) {
    co_return fail(
        std::string("Collateral must be the base coin, a 3-15 character asset, or a numbered NFT ending in _xxxxx."));
  }
  auto amounts = parse_amounts<4>({{{&terms.loan_amount, "Loan amount"},
                                    {&terms.collateral_amount, "Collateral amount"},
                                    {&terms.payment_amount, "Payment amount"},
                                    {&terms.max_late_value, "Maximum overdue value"}}});
  if (!amounts) co_return fail(amounts.error());
  const auto [loan_amount, collateral_amount, payment_amount, max_late_value] = *amounts;
  // The maximum overdue value is left out of this test, so zero is allowed for it.
  if (loan_amount == 0 || collateral_amount == 0 || payment_amount == 0) {
    co_return fail(std::string("Loan, collateral, and payment amounts must be greater than zero."));
  }
  // Must come before the overflow test, which divides by the payment count.
  if (terms.payment_number == 0) co_return fail(std::string("A loan must require at least one payment."));
  if (payment_amount > loan_amount) co_return fail(std::string("A single payment cannot exceed the loan amount."));
  // Dividing the limit avoids the very multiplication that could overflow. With 12 payments the
  // largest accepted payment is 18446744073709551615 / 12 = 1537228672809129301; one more is
  // refused.
  if (payment_amount > std::numeric_limits<std::uint64_t>::max() / terms.payment_number) {
    co_return fail(std::string("Loan repayment schedule overflowed."));
  }
  // The product is known to fit by now. For a loan of 1000 in 12 payments, 83 each gives 996 and
  // is refused, while 84 each gives 1008 and passes; repaying more than the principal is allowed.
  if (payment_amount * terms.payment_number < loan_amount) {
    co_return fail(std::string("Scheduled payments must repay at least the loan principal."));
  }
  // Equality passes: a loan of 12 payments may allow 12 missed ones, but not 13.
  if (terms.grace_period > terms.payment_number) {
    co_return fail(std::string("Missed-payment allowance cannot exceed the payment count."));
  }
  if (max_late_value > loan_amount) co_return fail(std::string("Maximum overdue value cannot exceed the loan amount."));
  // The match is exact, without trimming or case folding, so "D" or "d " is refused.
  if (terms.payment_period != "d" && terms.payment_period != "w" && terms.payment_period != "m") {
    co_return fail(std::string("Payment period must be daily, weekly, or monthly."));
  }

  // The start time comes from the terms and not from the clock, unlike the swap's creation time.
  // The lender's fee is the one fee in this record.
  const auto record = UnsignedLoanContractTransaction::create(
      7, terms.start_timestamp, *loan_coin, loan_amount, parts->short_address, *collateral, collateral_amount,
      *borrower, terms.payment_period, terms.payment_number, payment_amount, terms.grace_period, max_late_value,
      kLoanLenderFee);
  // The pair holds the hash first and the signature second, the order in which the offer JSON
  // takes them.
  auto signed_hash = record.hash_and_sign(parts->private_key.view());
  if (!signed_hash) co_return fail("Failed to sign loan offer", signed_hash.error());
  co_return offer_json(record, std::move(signed_hash->first), std::move(signed_hash->second));
}

Task<Result<SavedLoanOfferView>> save_swap_offer(WalletState& state, const std::optional<SecretString>& wallet_key,
                                                 const std::string& broadcast_node, const std::string& ticker1,
                                                 std::uint32_t nft_series1, const std::string& value1,
                                                 const std::string& ticker2, std::uint32_t nft_series2,
                                                 const std::string& value2, const std::string& sender2,
                                                 const std::string& tip1, const std::string& tip2,
                                                 std::uint32_t expiration_hours) {
  // Filled by position: the order must follow the struct's fields, since two neighbouring strings
  // could be exchanged without a compile error.
  const SwapOfferTerms terms{ticker1, nft_series1, value1, ticker2, nft_series2, value2,
                             sender2, tip1,        tip2,   expiration_hours};
  // A coroutine lambda reads its captures from the lambda object, not from its own frame. `build`
  // is a local of this coroutine, as is `terms`, so both last until the awaited save has finished.
  const std::function<Task<Result<Json>>()> build = [&]() -> Task<Result<Json>> {
    co_return co_await build_swap_offer_json(state, wallet_key, broadcast_node, terms);
  };
  co_return co_await save_offer(state, kSwapOfferKind, build);
}

Task<Result<SavedLoanOfferView>> save_loan_offer(WalletState& state, const std::optional<SecretString>& wallet_key,
                                                 const std::string& broadcast_node, const std::string& loan_coin,
                                                 const std::string& loan_amount, const std::string& borrower,
                                                 const std::string& collateral, const std::string& collateral_amount,
                                                 const std::string& payment_period, std::uint8_t payment_number,
                                                 const std::string& payment_amount, std::uint8_t grace_period,
                                                 const std::string& max_late_value, std::uint32_t start_timestamp) {
  // Also filled by position. The payment count and the grace period share a type, so exchanging
  // them would compile and alter the loan's rules.
  const LoanOfferTerms terms{loan_coin,      loan_amount,    borrower,       collateral,   collateral_amount,
                             payment_period, payment_number, payment_amount, grace_period, max_late_value,
                             start_timestamp};
  const std::function<Task<Result<Json>>()> build = [&]() -> Task<Result<Json>> {
    co_return co_await build_loan_offer_json(state, wallet_key, broadcast_node, terms);
  };
  co_return co_await save_offer(state, kLoanOfferKind, build);
}

}  // namespace qv
