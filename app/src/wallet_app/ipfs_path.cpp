/*
 * Reduces loosely written IPFS references and NFT names to one canonical spelling, so that
 * different spellings of the same thing give the same URL or cache key. A URL is built by checking
 * the gateway's scheme, stripping the reference to its bare path and joining the two with one
 * slash. Cache keys are built and matched through the same trimming and lowercasing. No state is
 * kept between calls.
 */
#include "wallet_app/ipfs_path.hpp"

#include <algorithm>

#include "common/base64.hpp"
#include "common/text.hpp"
#include "wallet_app/commands_wallet/gui_settings.hpp"

namespace qv {

namespace {

bool starts_with_http_scheme(std::string_view text) {
  return text.starts_with("http://") || text.starts_with("https://");
}

// Has no upper case because the caller lowercases first; dots, slashes and non-ASCII bytes are
// refused.
bool is_cache_key_character(char c) { return (c >= 'a' && c <= 'z') || is_ascii_digit(c) || c == '-' || c == '_'; }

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

std::string effective_ipfs_gateway(std::string_view gateway) {
  std::string_view trimmed = trim_white_space(gateway);
  if (trimmed.empty()) trimmed = kDefaultIpfsGateway;
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
  return std::string(trimmed);
}

Result<std::string> gateway_url_for_ipfs_path(std::string_view gateway, std::string_view ipfs_path) {
  std::string_view trimmed_gateway = trim_white_space(gateway);
  if (trimmed_gateway.empty()) trimmed_gateway = kDefaultIpfsGateway;
  if (!starts_with_http_scheme(trimmed_gateway)) return fail("IPFS gateway must start with http:// or https://.");
  const std::string_view trimmed_path = trim_white_space(ipfs_path);
  if (starts_with_http_scheme(trimmed_path)) return std::string(trimmed_path);
  const std::string path = normalize_ipfs_path(trimmed_path);
  if (path.empty()) return fail("IPFS metadata path cannot be empty.");
  return effective_ipfs_gateway(trimmed_gateway) + "/" + path;
}

Result<std::string> validate_nft_cache_key(std::string_view nft_name, std::uint32_t series) {
  std::string name = ascii_lowercase(trim_white_space(nft_name));
  if (name.empty()) return fail("NFT cache name cannot be empty.");
  if (!std::all_of(name.begin(), name.end(), is_cache_key_character)) {
    return fail("NFT cache name contains unsupported characters.");
  }
  // The decimal series holds no underscore, so the last one splits name from series and distinct
  // pairs never collide: "Cool_Cat" with 7 gives "cool_cat_7".
  return name + "_" + std::to_string(series);
}

NftCacheRecordView nft_cache_record_from_parts(Json detail, Json metadata,
                                               std::optional<std::span<const std::uint8_t>> picture,
                                               const std::optional<std::string>& media_type) {
  static constexpr std::string_view raster_types[] = {"image/png",  "image/jpeg", "image/gif",
                                                      "image/webp", "image/avif", "image/bmp"};
  NftCacheRecordView view{std::move(detail), std::move(metadata), std::nullopt};
  if (picture) {
    std::string_view shown = "image/png";
    // The match is exact, so "IMAGE/PNG" or a type with parameters also falls back to the default.
    if (media_type && std::find(std::begin(raster_types), std::end(raster_types), *media_type) != std::end(raster_types)) {
      shown = *media_type;
    }
    view.image_data_url = base64_encode_after("data:" + std::string(shown) + ";base64,", *picture);
  }
  return view;
}

std::unordered_set<std::string> collect_nft_keep_keys(const std::vector<std::string>& keep_keys) {
  std::unordered_set<std::string> keys;
  for (const std::string& text : keep_keys) {
    // Entries are whole keys, series included, folded as validate_nft_cache_key folds names.
    // Characters are not checked: an unsupported one merely yields a key that matches no valid
    // entry.
    std::string key = ascii_lowercase(trim_white_space(text));
    if (!key.empty()) keys.insert(std::move(key));
  }
  return keys;
}

}  // namespace qv
