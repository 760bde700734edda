// The page files compiled into the executable, and the answer to a request for one of them.
//
// Each file is stored Brotli-compressed and decompressed per request into a fresh buffer;
// nothing is cached. The store's perfect-hash index finds the one candidate of a key in
// constant time and the candidate's key is compared in full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The page origin: the shell's own scheme with the host localhost.
inline constexpr std::string_view kPageScheme = "qv";
inline constexpr std::string_view kPageOrigin = "qv://localhost";

// The content policy sent with every page file. Page script can call every command, so
// nothing may run but the page's own files: no inline script, handler or style attribute,
// no connection of the page's own, nothing framed or posted elsewhere. Pictures come only from
// the page's own files and data: addresses (NFT pictures as the back end cached them): the web
// view never fetches an address that metadata named. The one hashed style element is the printable
// backup's, written into an about:blank frame that inherits this policy; its hash is that of
// PRINT_BACKUP_STYLE in js/settings_page.js and must change with it.
inline constexpr std::string_view kPageContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; "
    "style-src 'self' 'sha256-B0OPmzGE4UBwvJXS2VgS8gvo9PEHCTQwWETjTd8qjqw='; "
    "img-src 'self' data:; connect-src 'none'; object-src 'none'; base-uri 'none'; "
    "form-action 'none'; frame-src 'self'";

struct EmbeddedPageFile {
  const char* key;  // path from the frontend folder with a leading "/"
  const std::uint8_t* compressed;
  std::size_t compressed_size;
  std::size_t plain_size;
};

struct EmbeddedPageStore {
  const EmbeddedPageFile* files;
  std::size_t file_count;
  const std::int16_t* slots;  // file index per hash slot, -1 for an empty slot
  std::size_t slot_count;
  std::uint32_t seed;
};

// Generated at build time from app/frontend.
extern const EmbeddedPageStore kEmbeddedPageStore;

// The file of `key` ("/index.html"), or null.
const EmbeddedPageFile* find_page_file(std::string_view key);

// The plain bytes of a file; nothing when the stored stream does not decompress.
std::optional<std::vector<std::uint8_t>> decompress_page_file(const EmbeddedPageFile& file);

struct PageResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::uint8_t> body;
};

// The answer to a request for `url` under the page origin: query and fragment dropped, the
// origin and one trailing "/" removed, percent-decoded, then the path, "<path>.html",
// "<path>/index.html" and finally "index.html" tried in turn. The content type follows the
// body's signature (PNG) or the requested path's extension.
PageResponse serve_page_request(std::string_view url);

}  // namespace qv
