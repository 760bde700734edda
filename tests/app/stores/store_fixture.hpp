// An active test-network wallet whose file lies in a fresh temporary folder, so that the
// per-wallet stores and caches land beside it.
#pragma once

#include <filesystem>
#include <string>

#include "support/temporary_folder.hpp"
#include "wallet_app/wallet_state.hpp"

namespace qv::testing {

inline ActiveWallet wallet_in(const std::filesystem::path& wallet_file, const std::string& address_body) {
  ActiveWallet active;
  active.wallet_name = wallet_file.stem().string();
  active.wallet_path = wallet_file.string();
  active.wallet.short_address = address_body + ".vqzt";
  return active;
}

class WalletFolder {
 public:
  WalletFolder() {
    std::filesystem::create_directories(folder_ / "testnet");
    activate("alice", std::string(40, 'a'));
  }

  // Makes `<folder>/testnet/<name>.wallet` with the given 40-digit address body active.
  void activate(const std::string& name, const std::string& address_body) {
    (void)state_.set_active(wallet_in(wallets() / (name + ".wallet"), address_body));
  }

  WalletState& state() { return state_; }
  std::filesystem::path wallets() const { return folder_ / "testnet"; }
  // The <hex> name of an address body: its 22-byte form of a test-network address.
  static std::string hex_of(const std::string& address_body) { return address_body + "2e02"; }
  std::filesystem::path alice_side_file(const std::string& suffix) const {
    return wallets() / (hex_of(std::string(40, 'a')) + suffix);
  }

 private:
  TemporaryFolder folder_{"qv-stores"};
  WalletState state_;
};

}  // namespace qv::testing
