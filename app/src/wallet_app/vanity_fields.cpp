/*
 * Builds the fixed-width vanity address from a typed name, and shortens such an address for
 * display. The name is checked before the wallet address is parsed, so a bad name is reported
 * first, and the finished text must parse as a vanity address before it is returned.
 */
#include "wallet_app/vanity_fields.hpp"

#include <algorithm>

#include "common/text.hpp"
#include "wallets/wallet.hpp"

namespace qv {

Result<std::string> vanity_address_for_wallet(std::string_view name, std::string_view short_address) {
  const std::string_view trimmed = trim_white_space(name);
  if (trimmed.empty() || trimmed.size() > 20) return fail(std::string("Vanity name must be 1-20 letters."));
  if (!std::all_of(trimmed.begin(), trimmed.end(), is_ascii_letter)) {
    return fail(std::string("Vanity name can only contain letters."));
  }
  auto address = Wallet::short_address_to_bytes(short_address);
  if (!address) return fail(std::string("Active wallet short address is invalid."));
  std::string_view suffix;
  if ((*address)[21] == kTestNetworkByte) {
    suffix = "vqzt";
  } else if ((*address)[21] == kMainNetworkByte) {
    suffix = "vqz";
  } else {
    return fail(std::string("Could not determine wallet network."));
  }
  // The length check above keeps this subtraction from wrapping; "alice" gets 15 spaces in front.
  std::string vanity(20 - trimmed.size(), ' ');
  vanity += ascii_lowercase(trimmed);
  vanity += '.';
  vanity += suffix;
  if (!Wallet::vanity_address_to_bytes(vanity)) return fail(std::string("Failed to build vanity address."));
  return vanity;
}

std::optional<std::string> display_vanity_address(std::string_view vanity_address) {
  // The last dot separates name and suffix, so an earlier dot would stay in the name.
  const std::size_t dot = vanity_address.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view name = trim_leading_white_space(vanity_address.substr(0, dot));
  if (name.empty()) return std::nullopt;
  return std::string(name) + "." + std::string(vanity_address.substr(dot + 1));
}

}  // namespace qv
