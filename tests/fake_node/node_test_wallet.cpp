/*
 * Builds unlocked wallets in memory from freshly generated key pairs, with the short address
 * derived from the public key. Each accessor keeps its own static wallet, made on its first call,
 * and returns a copy of it.
 */
#include "fake_node/node_test_wallet.hpp"

#include <stdexcept>

#include "common/hex.hpp"

namespace qv::testing {

namespace {

ActiveWallet generated_wallet(const char* name) {
  auto pair = Wallet::generate_keypair();
  if (!pair) throw std::runtime_error("test wallet key generation failed: " + pair.error());
  auto address = Wallet::public_key_bytes_to_short_address_bytes(pair->public_key);
  if (!address) throw std::runtime_error("test wallet address failed");
  ActiveWallet active;
  active.wallet_name = name;
  // Only a label here: no file is created at this path.
  active.wallet_path = std::string("/nonexistent/gui-wallets/testnet/") + name + ".wallet";
  active.wallet.short_address = *Wallet::bytes_to_short_address(*address);
  active.wallet.public_key = hex_encode(pair->public_key);
  active.wallet.private_key = pair->private_key;
  active.wallet.encryption_key = SecretString(std::string("test wallet key"));
  return active;
}

}  // namespace

ActiveWallet node_test_wallet() {
  // If generation throws, the static stays uninitialised and the next call tries again.
  static const ActiveWallet wallet = generated_wallet("node-test");
  return wallet;
}

ActiveWallet second_node_test_wallet() {
  static const ActiveWallet wallet = generated_wallet("second-node-test");
  return wallet;
}

}  // namespace qv::testing
