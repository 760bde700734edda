#include "wallet_app/commands_network_cache/cache_clearing.hpp"

#include <mutex>
#include <string>

#include "common/text.hpp"
#include "wallet_app/app_paths.hpp"
#include "wallet_app/commands_network_cache/nft_cache_commands.hpp"
#include "wallet_app/commands_network_cache/store_files.hpp"
#include "wallet_app/wallet_state.hpp"

namespace qv {

namespace {

Status clear_history(WalletState& state) {
  std::lock_guard hold(state.history_lock);
  auto cache = active_wallet_cache_path(state);
  if (!cache) return fail(cache.error());
  if (auto removed = remove_file_if_exists(*cache); !removed) return removed;
  auto history = active_wallet_history_dir(state);
  if (!history) return fail(history.error());
  return remove_dir_if_exists(*history);
}

Status clear_nft_files(WalletState& state, std::string_view file_name) {
  std::lock_guard hold(state.nft_cache_lock);
  auto folder = active_wallet_nft_dir(state);
  if (!folder) return fail(folder.error());
  return clear_nft_cache_files(*folder, file_name);
}

Status clear_address_book(WalletState& state) {
  std::lock_guard hold(state.address_book_lock);
  auto book = active_wallet_address_book_path(state);
  if (!book) return fail(book.error());
  return remove_file_if_exists(*book);
}

}  // namespace

Status clear_wallet_cache(WalletState& state, std::string_view cache_kind) {
  const std::string kind = ascii_lowercase(trim_white_space(cache_kind));
  if (kind == "history") return clear_history(state);
  if (kind == "nft" || kind == "nft_media" || kind == "nft_images") return clear_nft_files(state, "image.bin");
  if (kind == "nft_details") return clear_nft_files(state, "record.json");
  if (kind == "address_book") return clear_address_book(state);
  return fail("Unknown cache type.");
}

}  // namespace qv
