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
  auto address = Wallet::normalize_to_short_address(text);
  if (!address || !Wallet::short_address_to_bytes(*address)) return std::nullopt;
  return address;
}

}  // namespace

Result<std::string> resolve_transaction_address(WalletState& state, std::string_view broadcast_node,
                                                std::string_view address, std::string_view label) {
  const std::string_view typed = trim_white_space(address);
  if (auto short_address = canonical_short_address(typed)) return std::move(*short_address);
  auto vanity = canonical_vanity_address_input(typed);
  if (!vanity) return fail(std::string(label) + " must be a valid short or vanity address.");

  auto target = node_request_target(state, broadcast_node);
  if (!target) return fail(target.error());
  auto reply = serialized_wallet_rpc(state, target->node, kRequestVanityOwner, std::move(*vanity), target->parts,
                                     "Vanity address lookup failed");
  if (!reply) return fail(reply.error());
  if (auto error = parse_error_response(*reply); !error) return fail(error.error());
  if (reply->empty()) return fail(std::string(label) + " vanity address is not registered.");
  if (auto owner = canonical_short_address(reply_text(*reply))) return std::move(*owner);
  return fail(std::string(label) + " vanity lookup returned an invalid short address.");
}

Result<IssueTokenDetailsView> lookup_issue_token_details(WalletState& state, std::string_view broadcast_node,
                                                         std::string_view ticker) {
  auto padded = padded_normalized_asset_input(trim_white_space(ticker));
  if (!padded) return fail(std::string("Token ticker must normalize to 3-15 alphanumeric characters."));
  auto target = node_request_target(state, broadcast_node);
  if (!target) return fail(target.error());
  auto reply = serialized_wallet_rpc(state, target->node, kRequestTokenDetails, *padded, target->parts,
                                     "Token details lookup failed");
  if (!reply) return fail(reply.error());
  auto details = parse_token_details_reply(*reply);
  if (!details) return fail(details.error());

  IssueEligibility eligibility = issue_token_eligibility(*details, target->parts.short_address);
  IssueTokenDetailsView view;
  view.ticker = std::string(trim_white_space(*padded));
  view.creator = std::move(details->creator);
  view.hard_limit = details->cap_policy == 1;
  view.eligible = eligibility.eligible;
  view.reason = std::move(eligibility.reason);
  return view;
}

Result<LoanContractView> load_loan_contract(WalletState& state, std::string_view broadcast_node,
                                            std::string_view contract_hash) {
  auto target = node_request_target(state, broadcast_node);
  if (!target) return fail(target.error());
  auto reply = serialized_wallet_rpc(state, target->node, kRequestLoanContract, std::string(contract_hash),
                                     target->parts, "Loan contract lookup failed");
  if (!reply) return fail(reply.error());
  auto fields = parse_single_contract_fields(*reply);
  if (!fields) return fail(fields.error());
  auto view = loan_contract_view(std::move(*fields));
  if (!view) return fail(view.error());
  if (!equals_ignoring_ascii_case(trim_white_space(view->contract), trim_white_space(contract_hash))) {
    return fail(std::string("Loan contract response did not match the requested contract."));
  }
  return view;
}

std::string signed_contract_hash(std::string_view typed) { return ascii_lowercase(trim_white_space(typed)); }

Result<std::vector<LoanContractView>> load_loan_contracts_for_active_wallet(WalletState& state,
                                                                            std::string_view broadcast_node) {
  auto target = node_request_target(state, broadcast_node);
  if (!target) return fail(target.error());
  auto reply = serialized_wallet_rpc(state, target->node, kRequestLoanContractsOfAddress, target->parts.short_address,
                                     target->parts, "Loan contract lookup failed");
  if (!reply) return fail(reply.error());
  auto contracts = parse_contract_list(*reply);
  if (!contracts) return fail(contracts.error());
  sort_loan_contracts_newest_first(*contracts);
  return contracts;
}

}  // namespace qv
