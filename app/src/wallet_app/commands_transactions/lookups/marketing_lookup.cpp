/*
 * Fetches one page of a marketing campaign's history from the node. The advertiser is resolved to
 * an address first, which may suspend, and then the campaign id is checked and the request sent.
 */
#include "common/text.hpp"
#include "config/request_codes.hpp"
#include "lookups/lookup_inputs.hpp"
#include "wallet_app/commands_transactions/chain_lookups.hpp"
#include "wallet_app/commands_transactions/lookups/lookup_commands.hpp"
#include "wallet_app/rpc_scheduler.hpp"
#include "wallet_app/shared_rpc.hpp"
#include "wallet_app/wallet_files/settings_template.hpp"

namespace qv {

Task<Result<MarketingCampaignView>> marketing_campaign_history(WalletState& state, std::string_view broadcast_node,
                                                               std::string_view advertiser, std::string_view campaign,
                                                               std::uint32_t skip, std::uint32_t limit) {
  if (auto settings = ensure_gui_settings_file(); !settings) co_return fail(settings.error());
  const std::string_view agency = trim_white_space(advertiser);
  // Blank text is refused here, before the address lookup is started.
  if (agency.empty()) co_return fail(std::string("Agency wallet address is required."));
  auto agency_address = co_await resolve_transaction_address(state, broadcast_node, agency, "Agency wallet");
  if (!agency_address) co_return fail(agency_address.error());
  auto campaign_id = checked_campaign_id(campaign);
  if (!campaign_id) co_return fail(campaign_id.error());
  // Taken after the address lookup has been awaited, so the request uses the wallet that is active
  // now.
  auto target = node_request_target(state, broadcast_node);
  if (!target) co_return fail(target.error());
  // Four fields joined by bars: address A, campaign C, skip 0 and limit 25 give "A|C|0|25".
  std::string input = *agency_address + "|" + *campaign_id + "|" + std::to_string(skip) + "|" + std::to_string(limit);
  auto reply = co_await serialized_wallet_rpc(state, target->node, kRequestMarketingCampaignHistory, std::move(input),
                                              target->parts, "Marketing campaign lookup failed");
  if (!reply) co_return fail(reply.error());
  co_return parse_marketing_campaign_response(*reply);
}

}  // namespace qv
