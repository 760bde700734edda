// IPFS references as users and metadata write them ("ipfs://bafy...", "/ipfs/bafy...",
// "bafy...") reduced to the bare path; gateway URLs for them; and the names and records of
// the per-wallet NFT cache. All pure: no file, lock or network.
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

// The URL from which metadata at `path` is fetched. The gateway (trimmed; the built-in one
// when empty) must begin "http://" or "https://", checked first; a path that is itself an
// http(s) URL is answered unchanged; otherwise the gateway without its trailing slashes, one
// "/" and the reduced path. Errors: "IPFS gateway must start with http:// or https://.",
// "IPFS metadata path cannot be empty.".
Result<std::string> gateway_url_for_ipfs_path(std::string_view gateway, std::string_view path);

// The cache entry name of an NFT: the trimmed name with ASCII letters lowered, "_" and the
// series. Only a-z, 0-9, "-" and "_" may remain in the name, so the entry name can never
// leave the cache folder. Errors: "NFT cache name cannot be empty.", "NFT cache name
// contains unsupported characters.".
Result<std::string> validate_nft_cache_key(std::string_view nft_name, std::uint32_t series);

// The record of one cache entry. The picture becomes a Base64 data URL whose type is the
// stored one when it begins "image/", else "image/png"; without picture bytes it is null.
NftCacheRecordView nft_cache_record_from_parts(Json detail, Json metadata,
                                               std::optional<std::span<const std::uint8_t>> picture,
                                               std::optional<std::string_view> stored_mime_type);

// The entry names a prune keeps: each text trimmed and ASCII-lowered, blanks dropped.
std::unordered_set<std::string> collect_nft_keep_keys(std::span<const std::string> keys);

}  // namespace qv
