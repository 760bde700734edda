// IPFS references as users and metadata write them ("ipfs://bafy...", "/ipfs/bafy...",
// "bafy...") reduced to the bare path and joined to a gateway, and the names and records of
// the per-wallet NFT cache. Pure functions: no file, lock or network.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"
#include "wallet_app/views.hpp"

namespace qv {

// Trims white space, then repeats until nothing changes: removes one leading "ipfs://",
// else "ipfs:/", else "ipfs:", else "/ipfs/", else "ipfs/" (exact lowercase), and then
// every leading '/'. The result may be empty; it never fails.
std::string normalize_ipfs_path(std::string_view text);

// The URL that fetches `ipfs_path` through `gateway` (trimmed; the built-in default gateway
// when empty). A path that is already an http or https URL is answered unchanged. Errors:
// "IPFS gateway must start with http:// or https://." (checked first, whatever the path),
// "IPFS metadata path cannot be empty.".
Result<std::string> gateway_url_for_ipfs_path(std::string_view gateway, std::string_view ipfs_path);

// The gateway as `gateway_url_for_ipfs_path` uses it: trimmed, the default when empty, every
// trailing '/' removed. Every URL built through it begins with this text and one '/'.
std::string effective_ipfs_gateway(std::string_view gateway);

// The name of an NFT's cache entry: the trimmed, ASCII-lowercased name, '_' and the series
// in decimal. Only a-z, 0-9, '-' and '_' may remain in the name, so the key is always one
// plain folder name. Errors: "NFT cache name cannot be empty.", "NFT cache name contains
// unsupported characters.".
Result<std::string> validate_nft_cache_key(std::string_view nft_name, std::uint32_t series);

// The page's view of a cache entry. With picture bytes, `image_data_url` is a Base64 data URL
// whose media type is the stored one only when it is a raster type the page may show
// (png, jpeg, gif, webp, avif, bmp), "image/png" otherwise, so that a picture can never
// be handed to the page as markup or script (an SVG, HTML) under its own media type.
NftCacheRecordView nft_cache_record_from_parts(Json detail, Json metadata,
                                               std::optional<std::span<const std::uint8_t>> picture,
                                               const std::optional<std::string>& media_type);

// The entry names that a prune keeps: each text trimmed and ASCII-lowercased, blanks left
// out, duplicates collapsed.
std::unordered_set<std::string> collect_nft_keep_keys(const std::vector<std::string>& keep_keys);

}  // namespace qv
