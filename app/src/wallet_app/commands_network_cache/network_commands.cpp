/*
 * Sends a node one request with an empty body per call and turns the reply into a typed result.
 * Each public coroutine passes its own request code and failure label to a shared helper, then
 * parses the payload that comes back. Block height and node time share a fixed-width reader, while
 * network info has its own parser. An error at any step ends the call and is returned to the
 * caller.
 */
#include "wallet_app/commands_network_cache/network_commands.hpp"

#include "common/little_endian.hpp"
#include "config/request_codes.hpp"
#include "wallet_app/rpc_scheduler.hpp"
#include "wallet_app/shared_rpc.hpp"
#include "wallet_app/wallet_files/settings_template.hpp"
#include "wallet_app/wallet_state.hpp"

namespace qv {

namespace {

// The frame the three commands share: the settings file, the node, the wallet's keys and
// one foreground request without input.
Task<Result<RpcPayload>> ask_network(WalletState& state, std::string_view broadcast_node, std::uint64_t code,
                                     std::string_view label) {
  // A failure here ends the call before a node is chosen or contacted.
  if (auto settings = ensure_gui_settings_file(); !settings) co_return fail(settings.error());
  auto target = node_request_target(state, broadcast_node);
  if (!target) co_return fail(target.error());
  std::string no_input;
  // `target` lives in the coroutine frame, so its node and parts stay valid while this call is
  // suspended.
  auto reply = co_await serialized_wallet_rpc(state, target->node, code, std::move(no_input), target->parts, label);
  co_return reply;
}

// A reply of exactly one u32, after the node's error text has had its say.
Result<std::uint32_t> u32_reply(const RpcPayload& payload, std::string_view wrong_length) {
  // Checked before the length, or a node's error text would be reported as a wrong length.
  if (auto error = parse_error_response(payload); !error) return fail(error.error());
  if (payload.size() != 4) return fail(std::string(wrong_length));
  // The lowest byte comes first: 10 27 00 00 (hexadecimal) gives 10000.
  return load_little_endian<std::uint32_t>(payload.data());
}

}  // namespace

// `state` is held by reference across the suspension, so it must outlive the task.
Task<Result<NetworkInfoView>> network_info(WalletState& state, std::string_view broadcast_node) {
  auto payload = co_await ask_network(state, broadcast_node, kRequestNetworkInfo, "Network info lookup failed");
  if (!payload) co_return fail(payload.error());
  co_return parse_network_info_response(*payload);
}

Task<Result<std::uint32_t>> current_block_height(WalletState& state, std::string_view broadcast_node) {
  auto payload = co_await ask_network(state, broadcast_node, kRequestBlockHeight, "Block height lookup failed");
  if (!payload) co_return fail(payload.error());
  co_return u32_reply(*payload, "Block height response had an unexpected byte length.");
}

Task<Result<std::uint32_t>> test_broadcast_node_time(WalletState& state, std::string_view broadcast_node) {
  auto payload = co_await ask_network(state, broadcast_node, kRequestNodeTime, "Node time lookup failed");
  if (!payload) co_return fail(payload.error());
  co_return u32_reply(*payload, "Node time response had an unexpected byte length.");
}

}  // namespace qv
