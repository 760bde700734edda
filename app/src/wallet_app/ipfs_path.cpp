#include "wallet_app/ipfs_path.hpp"

#include <algorithm>

#include "common/base64.hpp"
#include "common/text.hpp"
#include "wallet_app/commands_wallet/gui_settings.hpp"

namespace qv {

namespace {

bool is_http_url(std::string_view text) { return text.starts_with("http://") || text.starts_with("https://"); }

bool is_cache_name_character(char c) {
  return (c >= 'a' && c <= 'z') || is_ascii_digit(c) || c == '-' || c == '_';
}

}  // namespace

std::string normalize_ipfs_path(std::string_view text) {
  static constexpr std::string_view prefixes[] = {"ipfs://", "ipfs:/", "ipfs:", "/ipfs/", "ipfs/"};
  std::string_view path = trim_white_space(text);
  for (;;) {
    const std::string_view before = path;
    for (const std::string_view prefix : prefixes) {
      if (path.substr(0, prefix.size()) == prefix) {
        path.remove_prefix(prefix.size());
        break;
      }
    }
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    if (path == before) return std::string(path);
  }
}

Result<std::string> gateway_url_for_ipfs_path(std::string_view gateway, std::string_view path) {
  std::string_view base = trim_white_space(gateway);
  if (base.empty()) base = kDefaultIpfsGateway;
  if (!is_http_url(base)) return fail(std::string("IPFS gateway must start with http:// or https://."));
  const std::string_view typed = trim_white_space(path);
  if (is_http_url(typed)) return std::string(typed);
  const std::string reduced = normalize_ipfs_path(typed);
  if (reduced.empty()) return fail(std::string("IPFS metadata path cannot be empty."));
  while (base.ends_with('/')) base.remove_suffix(1);
  return std::string(base) + "/" + reduced;
}

Result<std::string> validate_nft_cache_key(std::string_view nft_name, std::uint32_t series) {
  const std::string name = ascii_lowercase(trim_white_space(nft_name));
  if (name.empty()) return fail(std::string("NFT cache name cannot be empty."));
  if (!std::all_of(name.begin(), name.end(), is_cache_name_character)) {
    return fail(std::string("NFT cache name contains unsupported characters."));
  }
  return name + "_" + std::to_string(series);
}

NftCacheRecordView nft_cache_record_from_parts(Json detail, Json metadata,
                                               std::optional<std::span<const std::uint8_t>> picture,
                                               std::optional<std::string_view> stored_mime_type) {
  NftCacheRecordView record{std::move(detail), std::move(metadata), std::nullopt};
  if (!picture) return record;
  const std::string_view mime =
      stored_mime_type && stored_mime_type->starts_with("image/") ? *stored_mime_type : std::string_view("image/png");
  record.image_data_url = "data:" + std::string(mime) + ";base64," + base64_encode(*picture);
  return record;
}

std::unordered_set<std::string> collect_nft_keep_keys(std::span<const std::string> keys) {
  std::unordered_set<std::string> keep;
  for (const std::string& key : keys) {
    std::string name = ascii_lowercase(trim_white_space(key));
    if (!name.empty()) keep.insert(std::move(name));
  }
  return keep;
}

}  // namespace qv
