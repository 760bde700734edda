/*
 * Looks up tokens and NFTs on the node, as lists or as the details of one item. The three list
 * lookups share one path: settings file and node target, a request with empty input, then a parser
 * for the reply. The token and NFT lists are sorted afterwards, while the catalog is returned as
 * parsed. Token details are delegated to a shared lookup, and NFT details build their own input
 * from name and series.
 */
#include "common/text.hpp"
#include "config/request_codes.hpp"
#include "lookups/list_orderings.hpp"
#include "lookups/node_reply.hpp"
#include "lookups/registry_replies.hpp"
#include "wallet_app/commands_transactions/chain_lookups.hpp"
#include "wallet_app/commands_transactions/lookups/lookup_commands.hpp"
#include "wallet_app/commands_transactions/lookups/lookup_steps.hpp"
#include "wallet_app/shared_rpc.hpp"
#include "wallet_app/wallet_files/settings_template.hpp"

namespace qv {

Task<Result<std::vector<TokenListItemView>>> token_list(WalletState& state, std::string_view broadcast_node) {
  auto target = settings_and_node_target(state, broadcast_node);
  if (!target) co_return fail(target.error());
  std::string no_input;
  auto reply = co_await serialized_wallet_rpc(state, target->node, kRequestTokenList, std::move(no_input), target->parts,
                                              "Token list lookup failed");
  if (!reply) co_return fail(reply.error());
  auto items = parse_token_list_response(*reply);
  if (!items) co_return fail(items.error());
  // Sorts in place, so it has to follow the error check: a failed parse holds no list to sort.
  sort_token_list(*items);
  co_return items;
}

Task<Result<std::vector<TokenCatalogItemView>>> token_catalog(WalletState& state, std::string_view broadcast_node) {
  auto target = settings_and_node_target(state, broadcast_node);
  if (!target) co_return fail(target.error());
  std::string no_input;
  auto reply = co_await serialized_wallet_rpc(state, target->node, kRequestTokenCatalog, std::move(no_input), target->parts,
                                              "Token catalog lookup failed");
  if (!reply) co_return fail(reply.error());
  // The parser's result is passed on whole, so its error needs no separate check.
  co_return parse_token_catalog_response(*reply);
}

Task<Result<IssueTokenDetailsView>> issue_token_details(WalletState& state, std::string_view broadcast_node,
                                                        std::string_view ticker) {
  co_return co_await lookup_issue_token_details(state, broadcast_node, ticker);
}

Task<Result<std::vector<NftListItemView>>> nft_list(WalletState& state, std::string_view broadcast_node) {
  auto target = settings_and_node_target(state, broadcast_node);
  if (!target) co_return fail(target.error());
  std::string no_input;
  auto reply = co_await serialized_wallet_rpc(state, target->node, kRequestNftList, std::move(no_input), target->parts,
                                              "NFT list lookup failed");
  if (!reply) co_return fail(reply.error());
  auto items = parse_nft_list_response(*reply);
  if (!items) co_return fail(items.error());
  sort_nft_list(*items);
  co_return items;
}

Task<Result<NftDetailsView>> nft_details(WalletState& state, std::string_view broadcast_node, std::string_view nft_name,
                                         std::uint32_t series) {
  // The shared opening step is split in two here, so that the name check falls between the
  // settings file and the node target. An empty name is thus reported before any node or wallet
  // problem.
  if (auto settings = ensure_gui_settings_file(); !settings) co_return fail(settings.error());
  const std::string_view name = trim_white_space(nft_name);
  if (name.empty()) co_return fail(std::string("NFT name cannot be empty."));
  auto target = node_request_target(state, broadcast_node);
  if (!target) co_return fail(target.error());
  // The trimmed name and the series joined by a bar: " Cat " with series 3 gives "Cat|3".
  std::string input = std::string(name) + "|" + std::to_string(series);
  auto reply = co_await serialized_wallet_rpc(state, target->node, kRequestNftDetails, std::move(input), target->parts,
                                              "NFT details lookup failed");
  if (!reply) co_return fail(reply.error());
  // An error reply from the node is caught first, so its own text reaches the caller instead of a
  // parse failure from the details parser.
  if (auto error = parse_error_response(*reply); !error) co_return fail(error.error());
  co_return parse_nft_details_response(*reply);
}

}  // namespace qv
