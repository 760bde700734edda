/*
 * Makes sure the settings file exists before the node and wallet parts are resolved; a settings
 * failure is returned first.
 */
#include "wallet_app/commands_transactions/lookups/lookup_steps.hpp"

#include "wallet_app/wallet_files/settings_template.hpp"

namespace qv {

Result<NodeRequestTarget> settings_and_node_target(WalletState& state, std::string_view broadcast_node) {
  if (auto settings = ensure_gui_settings_file(); !settings) return fail(settings.error());
  return node_request_target(state, broadcast_node);
}

}  // namespace qv
