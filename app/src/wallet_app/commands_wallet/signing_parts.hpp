// The signing key of the active wallet, for every command that signs for the user.
//
// While the GUI setting REQUIRE_KEY_BEFORE_SIGNING is on (the default) each signature needs
// the wallet key, and the private key used is the one just decrypted from the active
// wallet's file with it; while it is off, the session's private key is used and the key is
// not looked at. Nothing is cached: setting and session are read afresh on every call.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "common/secret.hpp"
#include "wallet_app/wallet_state.hpp"

namespace qv {

// The active wallet as the session holds it, with the private key decrypted from its file.
struct VerifiedActiveWallet {
  std::string wallet_name;
  std::string short_address;
  std::string public_key;
  std::optional<std::string> vanity_address;
  SecretString private_key;
};

// The signer's short address and the private key to sign with.
struct SigningParts {
  std::string short_address;
  SecretString private_key;
};

// Unlocks the active wallet's file with `wallet_key` (white space around it removed).
// "Wallet encryption key cannot be empty.", the session's messages, or "Wallet encryption
// key did not decrypt this wallet." for every failure of the unlock. The wallet is read for
// the call's session (`active_wallet_snapshot`).
Result<VerifiedActiveWallet> verified_private_key_from_active_wallet(const CallSession& call,
                                                                     std::string_view wallet_key);

// The page's optional `walletKey` (missing counts as empty) checked as the setting says.
Result<SigningParts> active_wallet_signing_parts(WalletState& state, std::optional<std::string_view> wallet_key);

}  // namespace qv
