// The per-wallet NFT cache: one entry folder per NFT (named by `validate_nft_cache_key`)
// inside "<hex>_nfts" beside the wallet file, holding "record.json" (the detail and metadata
// documents the page hands over, with the picture's media type and, as "image_file", the name
// of its picture file or null) and that picture as downloaded or decoded, at most 10,000,000
// bytes: "image.bin" for a new entry's first picture, "image-<16 hex digits>.bin" for a later
// one. A record without "image_file" (as written before records named their picture) has
// "image.bin"; picture files that the record does not name are never read.
//
// Every command holds `nft_cache_lock` from its first step to its last, a picture download
// included, and resolves the cache folder for the call's session: a call whose wallet was
// switched or locked while it waited (a write: also while it downloaded) answers "Wallet RPC
// request was cancelled by wallet state change." and writes or removes nothing. Folders are
// made 0700 and files 0600. A write puts its picture under a name no file has, then replaces
// the record atomically, and only then removes the entry's other pictures (also when it
// obtained none): a write that fails (a full disk) or is killed at any step leaves the entry
// reading back as before, or, once the new record is in place, as written. Picture URLs come from metadata: unless they lie under the configured IPFS gateway
// (or are its redirects to its own host or a name below it), they may not reach loopback,
// link-local, unspecified, multicast, private or shared addresses (`http_fetch`).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "wallet_app/views.hpp"
#include "wallet_app/wallet_state.hpp"

namespace qv {

inline constexpr std::size_t kNftPictureLimit = 10'000'000;

// How a picture is fetched: the time limit of the whole download, trust for the TLS check,
// and the URL prefix of the user's gateway, whose URLs skip the destination check.
struct NftPictureFetch {
  std::chrono::milliseconds timeout{20000};
  std::optional<std::filesystem::path> extra_ca_file;
  std::optional<std::string> trusted_url_prefix;
};

// The fetch settings of the commands: the gateway of settings.ini when the file exists (it
// is never created here), else the built-in default gateway.
NftPictureFetch configured_nft_picture_fetch();

// The entry, or null when it has never been written or its record was removed.
Result<std::optional<NftCacheRecordView>> read_nft_cache(CallSession call, std::string_view nft_name,
                                                         std::uint32_t series);

// Stores the entry (downloading or decoding the picture of `image_url`) and answers it as
// read back from disk. A picture address that gives something other than a PNG, JPEG, GIF,
// WebP, AVIF or BMP picture (judged by its bytes, `picture_format_of`: an HTML page answered
// with 200, say), a picture over `kNftPictureLimit` and a data address that does not decode
// fail the write with the reason, and nothing of the entry changes: the page shows the reason
// beside the NFT's letter mark. An address of another kind (empty included) gives no picture.
Result<NftCacheRecordView> write_nft_cache(CallSession call, std::string_view nft_name, std::uint32_t series,
                                           std::string_view detail_json, std::string_view metadata_json,
                                           std::string_view image_url);
// The same with the picture fetched as `fetch` says.
Result<NftCacheRecordView> write_nft_cache_with(const CallSession& call, std::string_view nft_name,
                                                std::uint32_t series, std::string_view detail_json,
                                                std::string_view metadata_json, std::string_view image_url,
                                                const NftPictureFetch& fetch);

// Removes every entry folder whose name is not among `keep_keys` (trimmed, lowercased).
// Plain files and links in the cache folder stay; links are never followed. A cache folder
// that cannot be listed to its end fails with "Unable to read NFT cache directory: <error>"
// and nothing is removed.
Status prune_nft_cache(CallSession call, const std::vector<std::string>& keep_keys);

// Removes the picture files, or the record, of every entry folder of the cache folder (used
// by cache clearing). A missing cache folder is success; one that cannot be listed to its end
// fails before anything is removed.
enum class NftCacheFiles { pictures, records };
Status clear_nft_cache_files(const std::filesystem::path& cache_folder, NftCacheFiles files);

}  // namespace qv
