/*
 * Removes one kind of the active wallet's local data, chosen by name from a table that pairs each
 * name with a lock and a removal function. Both public functions go through the same lookup, so
 * the lock one reports is the lock the other takes.
 */
#include "wallet_app/commands_network_cache/cache_clearing.hpp"

#include <string>

#include "common/text.hpp"
#include "wallet_app/app_paths.hpp"
#include "wallet_app/commands_network_cache/nft_cache_commands.hpp"
#include "wallet_app/commands_network_cache/store_files.hpp"
#include "wallet_app/wallet_state.hpp"

namespace qv {

namespace {

Status clear_history(const CallSession& call) {
  auto cache = active_wallet_cache_path(call);
  if (!cache) return fail(cache.error());
  // The first failure ends the call: if the cache file cannot be removed, the history folder is
  // left as it was. If the folder fails, the cache file is already gone.
  if (auto removed = remove_file_if_exists(*cache); !removed) return removed;
  auto history = active_wallet_history_dir(call);
  if (!history) return fail(history.error());
  return remove_dir_if_exists(*history);
}

Status clear_nft_files(const CallSession& call, NftCacheFiles files) {
  auto folder = active_wallet_nft_dir(call);
  if (!folder) return fail(folder.error());
  return clear_nft_cache_files(*folder, files);
}

Status clear_nft_images(const CallSession& call) { return clear_nft_files(call, NftCacheFiles::pictures); }

Status clear_nft_details(const CallSession& call) { return clear_nft_files(call, NftCacheFiles::records); }

Status clear_address_book(const CallSession& call) {
  auto book = active_wallet_address_book_path(call);
  if (!book) return fail(book.error());
  return remove_file_if_exists(*book);
}

// Each kind with the lock that orders its data's readers and writers, held from before its
// paths are resolved until the last removal.
struct CacheKind {
  std::string_view name;
  // A pointer to member, so the table can be constant and is bound to a particular WalletState
  // only when used.
  OneHolderLock WalletState::*lock;
  Status (*clear)(const CallSession&);
};

// Names must be lower case here, because the lookup lowercases what it is given before comparing.
constexpr CacheKind kCacheKinds[] = {
    {"history", &WalletState::history_lock, &clear_history},
    {"nft", &WalletState::nft_cache_lock, &clear_nft_images},
    {"nft_media", &WalletState::nft_cache_lock, &clear_nft_images},
    {"nft_images", &WalletState::nft_cache_lock, &clear_nft_images},
    {"nft_details", &WalletState::nft_cache_lock, &clear_nft_details},
    {"address_book", &WalletState::address_book_lock, &clear_address_book},
};

const CacheKind* find_cache_kind(std::string_view cache_kind) {
  // " NFT_Media " becomes "nft_media" and matches; an empty name matches no entry.
  const std::string kind = ascii_lowercase(trim_white_space(cache_kind));
  for (const CacheKind& entry : kCacheKinds) {
    if (entry.name == kind) return &entry;
  }
  return nullptr;
}

}  // namespace

OneHolderLock* clear_wallet_cache_lock(WalletState& state, std::string_view cache_kind) {
  const CacheKind* kind = find_cache_kind(cache_kind);
  return kind == nullptr ? nullptr : &(state.*kind->lock);
}

Status clear_wallet_cache(CallSession call, std::string_view cache_kind) {
  const CacheKind* kind = find_cache_kind(cache_kind);
  if (kind == nullptr) return fail("Unknown cache type.");
  // Taken before the removal function resolves its paths and released on return, after the last
  // removal.
  const auto hold = (call.state.*kind->lock).hold();
  return kind->clear(call);
}

}  // namespace qv
