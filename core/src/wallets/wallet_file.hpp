// Wallet creation and unlock on top of the wallet file record (saved_wallet.hpp) and the
// key-image format: `Wallet::create_wallet` and `Wallet::private_key_from_wallet`, declared
// with `Wallet` in wallet.hpp.
#pragma once

#include "common/secret.hpp"
#include "wallets/saved_wallet.hpp"
#include "wallets/wallet.hpp"

namespace qv {

// What `Wallet::create_wallet` makes: the record to write and a copy of the wallet key.
struct CreatedWallet {
  SavedWallet saved;
  SecretString encryption_key;
};

}  // namespace qv
