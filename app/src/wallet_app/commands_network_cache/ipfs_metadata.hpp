// `fetch_ipfs_metadata`: an NFT's metadata document fetched over HTTP(S) through an IPFS
// gateway (or from the full URL the chain names) and answered as a JSON value.
//
// The body is read with a streamed cap of 4,000,000 bytes, decoded to text by its charset
// (a byte-order mark first, then the Content-Type charset, else UTF-8; malformed sequences
// become U+FFFD) and refused when the text is over 1,000,000 bytes. A URL built from the
// gateway the page names is the user's choice and is fetched wherever it points (so are the
// gateway's redirects to its own host or a name below it); a full URL from the chain may not
// reach loopback, link-local, unspecified, multicast, private or shared addresses
// (`http_fetch`).
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"

namespace qv {

inline constexpr std::size_t kMetadataBodyLimit = 4'000'000;
inline constexpr std::size_t kMetadataTextLimit = 1'000'000;

struct MetadataFetch {
  std::chrono::milliseconds timeout{15000};
  std::optional<std::filesystem::path> extra_ca_file;
};

Result<Json> fetch_ipfs_metadata(std::string_view ipfs_path, std::string_view gateway);
// The same with the time limit and trust of `fetch`.
Result<Json> fetch_ipfs_metadata_with(std::string_view ipfs_path, std::string_view gateway, const MetadataFetch& fetch);

// The body as UTF-8 text: a byte-order mark (UTF-8, UTF-16LE, UTF-16BE) decides and is
// removed; else the charset of `content_type` when the system's converter knows it; else
// UTF-8. Malformed sequences become U+FFFD.
std::string decode_response_text(std::string_view body, std::string_view content_type);

}  // namespace qv
