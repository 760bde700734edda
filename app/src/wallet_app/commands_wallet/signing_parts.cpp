/*
 * Decides which private key signs for the active wallet: the session's own copy or one freshly
 * decrypted from the wallet file. active_wallet_signing_parts reads the setting and a session
 * snapshot first, and goes on to verified_private_key_from_active_wallet only when the setting
 * asks for the key. That second function takes its own snapshot, so the two addresses are compared
 * before the parts are handed out.
 */
#include "wallet_app/commands_wallet/signing_parts.hpp"

#include "common/text.hpp"
#include "wallet_app/commands_wallet/gui_settings.hpp"
#include "wallets/wallet_file.hpp"

namespace qv {

Result<VerifiedActiveWallet> verified_private_key_from_active_wallet(const CallSession& call,
                                                                     std::string_view wallet_key) {
  const std::string_view key = trim_white_space(wallet_key);
  if (key.empty()) return fail("Wallet encryption key cannot be empty.");
  auto snapshot = active_wallet_snapshot(call);
  if (!snapshot) return tl::unexpected(snapshot.error());
  auto unlocked = Wallet::private_key_from_wallet(key, snapshot->wallet_path);
  if (!unlocked) return fail("Wallet encryption key did not decrypt this wallet.");
  // Only the private key comes from the file; name, addresses and public key are the snapshot's.
  return VerifiedActiveWallet{std::move(snapshot->wallet_name), std::move(snapshot->short_address),
                              std::move(snapshot->public_key), std::move(snapshot->vanity_address),
                              std::move(unlocked->private_key)};
}

Result<SigningParts> active_wallet_signing_parts(WalletState& state, std::optional<std::string_view> wallet_key) {
  const auto settings = read_gui_settings();
  if (!settings) return tl::unexpected(settings.error());
  auto snapshot = active_wallet_snapshot(state);
  if (!snapshot) return tl::unexpected(snapshot.error());
  // The snapshot is taken before this test, so its error is answered whatever the setting says.
  if (!settings->require_key_before_signing) {
    return SigningParts{std::move(snapshot->short_address), std::move(snapshot->private_key)};
  }
  // A missing key becomes an empty view, so absent, empty and all-blank keys get the same refusal.
  const std::string_view key = trim_white_space(wallet_key.value_or(std::string_view()));
  if (key.empty()) return fail("Wallet encryption key is required before signing.");
  auto verified = verified_private_key_from_active_wallet(state, key);
  if (!verified) return tl::unexpected(verified.error());
  // The session was read twice; a wallet switched in between must not sign with the other key.
  if (trim_white_space(verified->short_address) != trim_white_space(snapshot->short_address)) {
    return fail("Wallet encryption key did not unlock the active wallet.");
  }
  return SigningParts{std::move(snapshot->short_address), std::move(verified->private_key)};
}

}  // namespace qv
