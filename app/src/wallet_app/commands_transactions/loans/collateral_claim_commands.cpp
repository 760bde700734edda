/*
 * Claims a loan's collateral when the contract, as the node reports it, meets the claim rule at
 * the current time. The check coroutine runs once the signing parts are known: it loads the
 * contract, reads the clock, applies the rule and returns a maker for the record. Broadcast and
 * save share this builder, so a claim that is not eligible produces no record on either route.
 */
#include "wallet_app/commands_transactions/loans/collateral_claim_commands.hpp"

#include "blocks/collateral_claim.hpp"
#include "common/text.hpp"
#include "lookups/collateral_claim.hpp"
#include "wallet_app/commands_transactions/chain_lookups.hpp"

namespace qv {

// The fee is fixed: no fee argument, no fee step.
const TransactionKind kCollateralClaimKind{
    .txtype = 9,
    .signer_key = "address",
    .fee_label = "",
    .fee_minimum = 0,
    .fee_phrase = "",
    .sign_failure = "Failed to sign collateral claim",
    .serialize_failure = "Failed to serialize collateral claim",
    .broadcast_label = "Collateral claim broadcast failed",
};

namespace {

// The record takes its fee from this constant, not from the kind, whose zero minimum plays no part
// in the amount charged.
constexpr std::uint64_t kCollateralClaimFeeUnits = 300000000;

}  // namespace

Task<Result<Json>> build_collateral_claim_json(WalletState& state, const std::optional<SecretString>& wallet_key,
                                               const std::string& broadcast_node, const std::string& contract_hash) {
  const auto check = [&](const SigningParts& parts) -> Task<Result<RecordMaker<UnsignedCollateralClaimTransaction>>> {
    // The lookup and the record use this one string, so the contract that was judged is also the
    // contract that is claimed.
    const std::string hash = signed_contract_hash(contract_hash);
    auto contract = co_await load_loan_contract(state, broadcast_node, hash);
    if (!contract) co_return fail(contract.error());
    // The rule reads the same clock as the record's time (its low 32 bits, as the
    // contract's times are).
    auto now = composition_time();
    if (!now) co_return fail(now.error());
    // The clock was read after the lookup, so time spent waiting for the node counts. The result
    // has two layers: a failed outer Result means the rule could not be judged, while an empty
    // inner value means it was judged and no claim is open.
    auto reason = collateral_claim_reason(*contract, parts.short_address, *now);
    if (!reason) co_return fail(reason.error());
    if (!*reason) co_return fail(std::string("This loan is not currently eligible for a collateral claim."));
    // The fee argument is left unnamed because the fixed amount replaces it. The hash and address
    // are copied, since the maker outlives this coroutine's locals.
    co_return [hash, address = parts.short_address](std::uint32_t time, std::uint64_t) {
      return UnsignedCollateralClaimTransaction::create(kCollateralClaimKind.txtype, time, hash, address,
                                                        kCollateralClaimFeeUnits);
    };
  };
  co_return co_await compose_transaction_after_lookups(state, wallet_key, kCollateralClaimKind, "", check);
}

Task<Result<BroadcastUnbroadcastResult>> broadcast_collateral_claim_transaction(
    WalletState& state, const std::optional<SecretString>& wallet_key, const std::string& broadcast_node,
    const std::string& contract_hash) {
  auto built = co_await build_collateral_claim_json(state, wallet_key, broadcast_node, contract_hash);
  co_return co_await broadcast_composed_transaction(state, broadcast_node, kCollateralClaimKind, std::move(built));
}

Task<Result<UnbroadcastTransactionReview>> save_collateral_claim_transaction(
    WalletState& state, const std::optional<SecretString>& wallet_key, const std::string& broadcast_node,
    const std::string& contract_hash) {
  // The closure holds the references that the inner coroutine reads after it resumes, so it has to
  // outlive the await below. As a local of this coroutine it does.
  const auto build = [&]() -> Task<Result<Json>> {
    co_return co_await build_collateral_claim_json(state, wallet_key, broadcast_node, contract_hash);
  };
  co_return co_await save_composed_transaction(state, kCollateralClaimKind, build);
}

}  // namespace qv
