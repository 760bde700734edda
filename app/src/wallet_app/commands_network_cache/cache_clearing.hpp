// `clear_wallet_cache`: removes one kind of the active wallet's locally kept data, under the
// lock that orders that data's readers and writers:
//   "history"                          the transaction cache file, then the history folder
//   "nft", "nft_media", "nft_images"   the picture files of every NFT cache entry
//   "nft_details"                      "record.json" of every NFT cache entry
//   "address_book"                     the address book (shared by the wallet's folder)
// The storage labels are never touched. Removals never follow a symbolic link. Each path is
// resolved for the call's session: a call that waited for its lock while the wallet was
// switched or locked answers "Wallet RPC request was cancelled by wallet state change." and
// removes nothing.
#pragma once

#include <string_view>

#include "common/result.hpp"
#include "wallet_app/wallet_state.hpp"

namespace qv {

Status clear_wallet_cache(CallSession call, std::string_view cache_kind);

// The lock that `clear_wallet_cache` takes for this kind, or null for a kind it refuses.
OneHolderLock* clear_wallet_cache_lock(WalletState& state, std::string_view cache_kind);

}  // namespace qv
