/*
 * Builds a wallet's description from its name, path text and addresses; the overload for an
 * unlocked wallet passes just its two addresses on to the same builder.
 */
#include "wallet_app/wallet_files/wallet_view.hpp"

#include "common/hex.hpp"
#include "common/utf8.hpp"
#include "wallets/wallet_names.hpp"

namespace qv {

std::string path_text(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

WalletView wallet_view_of(std::string wallet_name, std::string wallet_path, const std::string& short_address,
                          const std::optional<std::string>& vanity_address) {
  WalletView view;
  // The key image is looked up while `wallet_path` still holds its text, because a later
  // assignment moves that string into the view.
  view.private_key_image = saved_private_key_image(wallet_path);
  const auto bytes = Wallet::short_address_to_bytes(short_address);
  view.short_address_hex = bytes ? hex_encode(*bytes) : std::string();
  view.wallet_name = std::move(wallet_name);
  view.short_address = short_address;
  view.vanity_address = vanity_address;
  view.wallet_path = std::move(wallet_path);
  return view;
}

WalletView wallet_view(std::string wallet_name, std::string wallet_path, const Wallet& wallet) {
  return wallet_view_of(std::move(wallet_name), std::move(wallet_path), wallet.short_address, wallet.vanity_address);
}

}  // namespace qv
