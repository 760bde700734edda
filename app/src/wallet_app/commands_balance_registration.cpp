/*
 * Answers balance, registration and vanity questions about the active wallet, each as a coroutine
 * with one request to a node. The commands share one path: check the settings file, resolve the
 * node and wallet parts into a local target, build the input text, await the request, then turn
 * the reply into a view. Nothing after a co_await reads the wallet state or the string_view
 * arguments again; only locals and the reply are used there. Two failures are told apart: the
 * request itself failing, and a reply that carries the node's error text.
 */
#include "wallet_app/commands_balance_registration.hpp"

#include "common/hex.hpp"
#include "common/skein.hpp"
#include "common/text.hpp"
#include "config/request_codes.hpp"
#include "wallet_app/rpc_scheduler.hpp"
#include "wallet_app/shared_rpc.hpp"
#include "wallet_app/vanity_fields.hpp"
#include "wallet_app/wallet_files/settings_template.hpp"
#include "wallet_app/wallet_state.hpp"
#include "wallets/wallet.hpp"

namespace qv {

namespace {

// The settings file, then the node and the wallet's parts.
Result<NodeRequestTarget> prepare(WalletState& state, std::string_view broadcast_node) {
  if (auto settings = ensure_gui_settings_file(); !settings) return fail(settings.error());
  return node_request_target(state, broadcast_node);
}

// The foreground request, to be awaited; it holds its own copies of the node and the keys.
NodeRequest ask(WalletState& state, const NodeRequestTarget& target, std::uint64_t code, std::string input,
                std::string_view label) {
  return serialized_wallet_rpc(state, target.node, code, std::move(input), target.parts, label);
}

}  // namespace

// Shared by the status check and the registration, so both read a reply the same way. The error
// test has to come first: an error text is not "1" either and would otherwise pass for a plain
// "not registered".
Result<RegistrationStatusView> parse_registration_reply(std::span<const std::uint8_t> payload) {
  if (auto error = parse_error_response(payload); !error) return fail(error.error());
  // Any other reply, "0" or an empty one included, is a successful answer with a false flag, not a
  // failure.
  return RegistrationStatusView{reply_text(payload) == "1"};
}

Task<Result<std::vector<BalanceView>>> get_active_wallet_balances(WalletState& state, std::string_view broadcast_node) {
  auto target = prepare(state, broadcast_node);
  if (!target) co_return fail(target.error());
  // The input parameter is taken by value, so the short address is copied here and the target's
  // parts stay whole for the same call.
  auto payload =
      co_await ask(state, *target, kRequestAddressBalances, target->parts.short_address, "Balance lookup failed");
  if (!payload) co_return fail(payload.error());
  co_return parse_balance_response(*payload);
}

Task<Result<RegistrationStatusView>> check_wallet_registration(WalletState& state, std::string_view broadcast_node) {
  auto target = prepare(state, broadcast_node);
  if (!target) co_return fail(target.error());
  auto payload = co_await ask(state, *target, kRequestRegistrationStatus, target->parts.short_address,
                              "Wallet registration status lookup failed");
  if (!payload) co_return fail(payload.error());
  co_return parse_registration_reply(*payload);
}

Task<Result<RegistrationStatusView>> register_active_wallet(WalletState& state, std::string_view broadcast_node) {
  auto target = prepare(state, broadcast_node);
  if (!target) co_return fail(target.error());
  // Refers into target, which lives in the coroutine frame, so it stays valid across the co_await
  // below.
  const WalletRpcParts& parts = target->parts;
  auto address = Wallet::short_address_to_bytes(parts.short_address);
  if (!address) co_return fail(std::string("Active wallet short address is invalid."));
  // The normalized bytes, not the saved form, are both signed and hex encoded below, so the
  // signature and the sent key agree.
  auto public_key = Wallet::normalize_saved_public_key_bytes(parts.public_key);
  if (!public_key) co_return fail(std::string("Active wallet public key is invalid."));

  // Code 38, the 22 address bytes and the 897 key bytes; the signature covers the 32 bytes of
  // its Skein-256 digest.
  std::vector<std::uint8_t> message;
  // 1 + 22 + 897 = 920 bytes. The fields carry no separators or lengths, so their order and fixed
  // widths are part of what is signed.
  message.reserve(1 + address->size() + public_key->size());
  message.push_back(static_cast<std::uint8_t>(kRequestWalletRegistration));
  message.insert(message.end(), address->begin(), address->end());
  message.insert(message.end(), public_key->begin(), public_key->end());
  auto signature = Wallet::sign_transaction(skein_256_hash_data(message), parts.private_key.view());
  if (!signature) co_return fail("Wallet registration failed", signature.error());

  // The request code is signed but is not in this text; it goes to ask as its own argument. The
  // key's 897 bytes become 1794 hex digits.
  std::string input = parts.short_address + "|" + hex_encode(*public_key) + "|" + *signature;
  auto payload =
      co_await ask(state, *target, kRequestWalletRegistration, std::move(input), "Wallet registration failed");
  if (!payload) co_return fail(payload.error());
  // A reply other than "1" comes back as success with a false flag, so the caller has to look at
  // the flag as well as the result.
  co_return parse_registration_reply(*payload);
}

Task<Result<std::optional<std::string>>> lookup_address_vanity(WalletState& state, std::string_view broadcast_node,
                                                               std::string_view address) {
  // The steps of prepare are spelled out here so that an empty address is reported before any
  // failure to resolve the node.
  if (auto settings = ensure_gui_settings_file(); !settings) co_return fail(settings.error());
  const std::string_view trimmed = trim_white_space(address);
  if (trimmed.empty()) co_return fail(std::string("Address cannot be empty."));
  auto target = node_request_target(state, broadcast_node);
  if (!target) co_return fail(target.error());
  std::string input(trimmed);
  auto payload =
      co_await ask(state, *target, kRequestVanityNameOfAddress, std::move(input), "Vanity address lookup failed");
  if (!payload) co_return fail(payload.error());
  // Without this check the node's error text would be returned as if it were the address's vanity
  // name.
  if (auto error = parse_error_response(*payload); !error) co_return fail(error.error());
  std::string name = reply_text(*payload);
  // An empty reply means no name is registered, which is a success with no value.
  if (name.empty()) co_return std::optional<std::string>();
  co_return std::optional<std::string>(std::move(name));
}

Task<Result<VanityAvailabilityView>> check_vanity_address_availability(WalletState& state,
                                                                       std::string_view broadcast_node,
                                                                       std::string_view vanity_name) {
  auto target = prepare(state, broadcast_node);
  if (!target) co_return fail(target.error());
  auto vanity = vanity_address_for_wallet(vanity_name, target->parts.short_address);
  if (!vanity) co_return fail(vanity.error());
  // The display form is built before the request, so a name that cannot be shown fails without
  // asking the node.
  auto display = display_vanity_address(*vanity);
  if (!display) co_return fail(std::string("Failed to build vanity address display."));
  auto payload = co_await ask(state, *target, kRequestVanityOwner, *vanity, "Vanity availability lookup failed");
  if (!payload) co_return fail(payload.error());
  if (auto error = parse_error_response(*payload); !error) co_return fail(error.error());
  std::string owner = reply_text(*payload);
  VanityAvailabilityView view;
  view.vanity_address = std::move(*display);
  // The owner is not compared with the active wallet: a name this wallet already holds is also
  // unavailable, and view.owner lets the caller tell.
  view.available = owner.empty();
  if (!owner.empty()) view.owner = std::move(owner);
  co_return view;
}

}  // namespace qv
