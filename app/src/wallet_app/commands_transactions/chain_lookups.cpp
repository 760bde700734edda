/*
 * Answers questions about addresses, tokens and loan contracts by asking a node. Each lookup picks
 * its target from the wallet state and the node text, awaits one serialized request, then parses
 * the reply, and the first step that fails ends the task with its error. The text parameters are
 * views that are read again inside the tasks, some after the await, so the caller must keep the
 * text and the state alive until the task has finished.
 */
#include "wallet_app/commands_transactions/chain_lookups.hpp"

#include "common/asset_names.hpp"
#include "common/text.hpp"
#include "config/request_codes.hpp"
#include "lookups/list_orderings.hpp"
#include "lookups/loan_contracts.hpp"
#include "lookups/node_reply.hpp"
#include "lookups/registry_replies.hpp"
#include "wallet_app/rpc_scheduler.hpp"
#include "wallet_app/shared_rpc.hpp"
#include "wallets/vanity.hpp"
#include "wallets/wallet.hpp"

namespace qv {

namespace {

// The canonical short address of `text`, when it is one.
std::optional<std::string> canonical_short_address(std::string_view text) {
  // Normalizing alone is not enough: the result must also decode to address bytes. Both typed text
  // and the node's vanity reply pass through here, so either is held to the same form.
  auto address = Wallet::normalize_to_short_address(text);
  if (!address || !Wallet::short_address_to_bytes(*address)) return std::nullopt;
  return address;
}

}  // namespace

Task<Result<std::string>> resolve_transaction_address(WalletState& state, std::string_view broadcast_node,
                                                std::string_view address, std::string_view label) {
  const std::string_view typed = trim_white_space(address);
  // A short address ends the task here, before a node target is chosen, so it resolves even when
  // the node text is unusable.
  if (auto short_address = canonical_short_address(typed)) co_return std::move(*short_address);
  auto vanity = canonical_vanity_address_input(typed);
  if (!vanity) co_return fail(std::string(label) + " must be a valid short or vanity address.");

  auto target = node_request_target(state, broadcast_node);
  if (!target) co_return fail(target.error());
  auto reply = co_await serialized_wallet_rpc(state, target->node, kRequestVanityOwner, std::move(*vanity), target->parts,
                                     "Vanity address lookup failed");
  if (!reply) co_return fail(reply.error());
  // `error` is false when the reply is an error, and then carries its text. This comes before the
  // owner is read, so that an error reply is reported as such and not as an invalid address.
  if (auto error = parse_error_response(*reply); !error) co_return fail(error.error());
  // An empty reply means that nobody owns the vanity address; without this test it would be
  // reported as an invalid short address.
  if (reply->empty()) co_return fail(std::string(label) + " vanity address is not registered.");
  if (auto owner = canonical_short_address(reply_text(*reply))) co_return std::move(*owner);
  co_return fail(std::string(label) + " vanity lookup returned an invalid short address.");
}

Task<Result<IssueTokenDetailsView>> lookup_issue_token_details(WalletState& state, std::string_view broadcast_node,
                                                         std::string_view ticker) {
  auto padded = padded_normalized_asset_input(trim_white_space(ticker));
  if (!padded) co_return fail(std::string("Token ticker must normalize to 3-15 alphanumeric characters."));
  auto target = node_request_target(state, broadcast_node);
  if (!target) co_return fail(target.error());
  // The padded ticker is passed without a move because the view's ticker is trimmed from it after
  // the reply.
  auto reply = co_await serialized_wallet_rpc(state, target->node, kRequestTokenDetails, *padded, target->parts,
                                     "Token details lookup failed");
  if (!reply) co_return fail(reply.error());
  auto details = parse_token_details_reply(*reply);
  if (!details) co_return fail(details.error());

  // Eligibility is worked out while `details` is still whole; the creator is moved out of it just
  // below.
  IssueEligibility eligibility = issue_token_eligibility(*details, target->parts.short_address);
  IssueTokenDetailsView view;
  view.ticker = std::string(trim_white_space(*padded));
  view.creator = std::move(details->creator);
  // Only policy 1 counts as a hard limit; every other value gives false.
  view.hard_limit = details->cap_policy == 1;
  view.eligible = eligibility.eligible;
  view.reason = std::move(eligibility.reason);
  co_return view;
}

Task<Result<LoanContractView>> load_loan_contract(WalletState& state, std::string_view broadcast_node,
                                            std::string_view contract_hash) {
  auto target = node_request_target(state, broadcast_node);
  if (!target) co_return fail(target.error());
  // The request gets its own copy, since `contract_hash` is needed again to check the reply.
  std::string input(contract_hash);
  auto reply = co_await serialized_wallet_rpc(state, target->node, kRequestLoanContract, std::move(input),
                                     target->parts, "Loan contract lookup failed");
  if (!reply) co_return fail(reply.error());
  auto fields = parse_single_contract_fields(*reply);
  if (!fields) co_return fail(fields.error());
  auto view = loan_contract_view(std::move(*fields));
  if (!view) co_return fail(view.error());
  // Letter case and outer white space do not count as a difference: "AB12" asked and "ab12"
  // answered is the same contract.
  if (!equals_ignoring_ascii_case(trim_white_space(view->contract), trim_white_space(contract_hash))) {
    co_return fail(std::string("Loan contract response did not match the requested contract."));
  }
  co_return view;
}

// " AB12 " becomes "ab12". Neither length nor hex digits are checked here.
std::string signed_contract_hash(std::string_view typed) { return ascii_lowercase(trim_white_space(typed)); }

Task<Result<std::vector<LoanContractView>>> load_loan_contracts_for_active_wallet(WalletState& state,
                                                                            std::string_view broadcast_node) {
  auto target = node_request_target(state, broadcast_node);
  if (!target) co_return fail(target.error());
  auto reply = co_await serialized_wallet_rpc(state, target->node, kRequestLoanContractsOfAddress, target->parts.short_address,
                                     target->parts, "Loan contract lookup failed");
  if (!reply) co_return fail(reply.error());
  auto contracts = parse_contract_list(*reply);
  if (!contracts) co_return fail(contracts.error());
  // Sorted in place, so the callers get the order without depending on the node's.
  sort_loan_contracts_newest_first(*contracts);
  co_return contracts;
}

}  // namespace qv
