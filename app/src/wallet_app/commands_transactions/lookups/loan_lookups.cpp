/*
 * Asks the chosen node for the active wallet's loan contracts, or for the collateral state of one
 * contract, and turns the replies into views. The plain list is returned as loaded, the active
 * list is filtered down to loans the wallet owes as borrower, and the claimable list is judged
 * contract by contract against a given time and then sorted. A failed step ends the lookup with
 * that step's error, so a partial list is never returned.
 */
#include "config/request_codes.hpp"
#include "lookups/collateral_claim.hpp"
#include "lookups/list_orderings.hpp"
#include "lookups/loan_contracts.hpp"
#include "lookups/lookup_inputs.hpp"
#include "lookups/lookup_replies.hpp"
#include "wallet_app/commands_transactions/chain_lookups.hpp"
#include "wallet_app/commands_transactions/lookups/lookup_commands.hpp"
#include "wallet_app/rpc_scheduler.hpp"
#include "wallet_app/shared_rpc.hpp"

namespace qv {

Task<Result<std::vector<LoanContractView>>> loan_contracts(WalletState& state, std::string_view broadcast_node) {
  co_return co_await load_loan_contracts_for_active_wallet(state, broadcast_node);
}

Task<Result<std::vector<LoanContractView>>> active_loan_contracts(WalletState& state, std::string_view broadcast_node) {
  auto contracts = co_await load_loan_contracts_for_active_wallet(state, broadcast_node);
  if (!contracts) co_return fail(contracts.error());
  // The wallet is read again: it may have changed while the request was out.
  auto parts = active_wallet_rpc_parts(state);
  if (!parts) co_return fail(parts.error());
  // Matches are appended in the loader's order, and each is moved out of a list that is not read
  // again.
  std::vector<LoanContractView> active;
  for (LoanContractView& contract : *contracts) {
    if (is_active_borrower_loan(contract, parts->short_address)) active.push_back(std::move(contract));
  }
  co_return active;
}

Task<Result<std::vector<CollateralClaimContractView>>> claimable_collateral_contracts_at(
    WalletState& state, std::string_view broadcast_node, std::uint64_t now_unix_seconds) {
  auto target = node_request_target(state, broadcast_node);
  if (!target) co_return fail(target.error());
  // The same address asks the node and judges the claims, even if the active wallet changes during
  // the request. It is a reference into `target`, which must therefore outlive the loop below.
  const std::string& wallet = target->parts.short_address;
  auto reply = co_await serialized_wallet_rpc(state, target->node, kRequestLoanContractsOfAddress, wallet,
                                              target->parts, "Loan contract lookup failed");
  if (!reply) co_return fail(reply.error());
  auto contracts = parse_contract_list(*reply);
  if (!contracts) co_return fail(contracts.error());

  std::vector<CollateralClaimContractView> claimable;
  for (const LoanContractView& contract : *contracts) {
    auto reason = collateral_claim_reason(contract, wallet, now_unix_seconds);
    // Two outcomes are kept apart: an error fails the whole lookup, while an empty reason merely
    // leaves this contract out.
    if (!reason) co_return fail(reason.error());
    if (*reason) claimable.push_back(collateral_claim_view(contract, wallet, std::move(**reason)));
  }
  sort_claimable_contracts(claimable);
  co_return claimable;
}

Task<Result<std::vector<CollateralClaimContractView>>> claimable_collateral_contracts(WalletState& state,
                                                                                      std::string_view broadcast_node) {
  co_return co_await claimable_collateral_contracts_at(state, broadcast_node, current_unix_seconds());
}

Task<Result<CollateralStatusView>> collateral_status(WalletState& state, std::string_view broadcast_node,
                                                     std::string_view contract_hash) {
  auto target = node_request_target(state, broadcast_node);
  if (!target) co_return fail(target.error());
  // The hash is checked after the node and wallet, so a problem with those is reported first, and
  // a malformed hash never reaches the node.
  auto hash = checked_contract_hash(contract_hash);
  if (!hash) co_return fail(hash.error());
  auto reply = co_await serialized_wallet_rpc(state, target->node, kRequestCollateralStatus, std::move(*hash),
                                              target->parts, "Collateral status lookup failed");
  if (!reply) co_return fail(reply.error());
  auto claimed = parse_collateral_status_reply(*reply);
  if (!claimed) co_return fail(claimed.error());
  co_return CollateralStatusView{*claimed};
}

}  // namespace qv
