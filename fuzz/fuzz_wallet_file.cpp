// The wallet file reader on arbitrary bytes: it must answer a record or a message, and a
// record it accepts must survive its own file text unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "wallets/saved_wallet.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto wallet = qv::SavedWallet::from_json(std::span<const std::uint8_t>(data, size));
  if (!wallet) return 0;
  const auto again = qv::SavedWallet::from_json(wallet->to_wallet_file_text());
  if (!again || again->short_address != wallet->short_address || again->vanity_address != wallet->vanity_address ||
      again->public_key != wallet->public_key || again->private_key != wallet->private_key) {
    std::abort();
  }
  return 0;
}
