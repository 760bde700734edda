/*
 * Fetches an NFT metadata document and turns its bytes into JSON. The path and gateway become a
 * URL, the HTTP layer reads the body under a size cap, the body is decoded to UTF-8, and only text
 * within a second cap is parsed. Each stage fails with its own message.
 */
#include "wallet_app/commands_network_cache/ipfs_metadata.hpp"

#include <iconv.h>

#include <cerrno>

#include "common/text.hpp"
#include "common/utf8.hpp"
#include "platform/http.hpp"
#include "wallet_app/commands_network_cache/store_files.hpp"
#include "wallet_app/ipfs_path.hpp"

namespace qv {

namespace {

// The value of the charset parameter of a Content-Type, unquoted; empty when there is none.
std::string charset_of(std::string_view content_type) {
  std::size_t at = content_type.find(';');
  while (at != std::string_view::npos) {
    std::string_view parameter = content_type.substr(at + 1);
    const std::size_t next = parameter.find(';');
    parameter = trim_white_space(parameter.substr(0, next));
    const std::size_t equals = parameter.find('=');
    if (equals != std::string_view::npos &&
        equals_ignoring_ascii_case(trim_white_space(parameter.substr(0, equals)), "charset")) {
      std::string_view value = trim_white_space(parameter.substr(equals + 1));
      // The length test keeps a lone quote from counting as both ends, which would make size() - 2
      // wrap around.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      return std::string(value);
    }
    // next counts from at + 1, so it is shifted back to a position in content_type. In "text/html;
    // a=b; charset=x", at is 9 and next is 4, so the next separator is at 14.
    at = next == std::string_view::npos ? next : at + 1 + next;
  }
  return {};
}

// `bytes` converted from `charset` by iconv, each byte it cannot convert replaced by U+FFFD;
// absent when iconv does not know the charset.
std::optional<std::string> convert_to_utf8(std::string_view bytes, const std::string& charset) {
  const iconv_t converter = ::iconv_open("UTF-8", charset.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  char buffer[16384];
  while (in_left > 0) {
    char* out_at = buffer;
    std::size_t out_left = sizeof buffer;
    const std::size_t converted = ::iconv(converter, &in, &in_left, &out_at, &out_left);
    out.append(buffer, static_cast<std::size_t>(out_at - buffer));
    if (converted != static_cast<std::size_t>(-1)) break;
    // Only the buffer was full: iconv has already moved in and in_left past what it converted, so
    // the loop goes on from there.
    if (errno == E2BIG) continue;
    // Every failure that reaches this point either ends the loop or consumes one byte, so
    // malformed input cannot keep it running.
    append_utf8(out, U'\uFFFD');
    if (errno == EINVAL) break;  // an incomplete sequence at the end
    ++in;                        // EILSEQ: skip the byte that does not convert
    --in_left;
  }
  ::iconv_close(converter);
  return out;
}

}  // namespace

std::string decode_response_text(std::string_view body, std::string_view content_type) {
  if (body.starts_with("\xEF\xBB\xBF")) return utf8_lossy(body.substr(3));
  if (body.starts_with("\xFF\xFE")) return convert_to_utf8(body.substr(2), "UTF-16LE").value_or(std::string());
  if (body.starts_with("\xFE\xFF")) return convert_to_utf8(body.substr(2), "UTF-16BE").value_or(std::string());
  const std::string charset = ascii_lowercase(charset_of(content_type));
  // UTF-8 names skip iconv and go to utf8_lossy, as does a body whose charset iconv does not know.
  if (!charset.empty() && charset != "utf-8" && charset != "utf8") {
    if (auto converted = convert_to_utf8(body, charset)) return *converted;
  }
  return utf8_lossy(body);
}

Result<Json> fetch_ipfs_metadata(std::string_view ipfs_path, std::string_view gateway) {
  return fetch_ipfs_metadata_with(ipfs_path, gateway, MetadataFetch{});
}

Result<Json> fetch_ipfs_metadata_with(std::string_view ipfs_path, std::string_view gateway,
                                      const MetadataFetch& fetch) {
  auto url = gateway_url_for_ipfs_path(gateway, ipfs_path);
  if (!url) return fail(url.error());
  HttpRequestOptions options;
  options.timeout = fetch.timeout;
  options.max_body_bytes = kMetadataBodyLimit;
  options.extra_ca_file = fetch.extra_ca_file;
  options.refuse_local_destinations = true;
  // The closing slash ends the prefix at the host or path boundary; without it, a longer host name
  // beginning with the gateway's text would share the prefix.
  options.trusted_url_prefix = effective_ipfs_gateway(gateway) + "/";
  options.report_oversized_body = true;
  auto response = http_fetch(*url, options);
  if (!response) {
    if (response.error().while_preparing) return fail("Failed to prepare metadata request", response.error().text);
    if (response.error().while_reading_body) {
      return fail("Failed to read NFT metadata response", response.error().text);
    }
    return fail("Failed to fetch NFT metadata", response.error().text);
  }
  // Tested before the size, so an error page with an oversized body is reported by its status.
  // Other statuses go on, and their body must still parse as JSON.
  if (response->status >= 400 && response->status <= 599) {
    return fail("NFT metadata gateway returned an error",
                "HTTP status " + std::to_string(response->status) + " for url (" + *url + ")");
  }
  if (response->body_exceeded) return fail("NFT metadata response is too large.");
  const std::string text = decode_response_text(response->body, response->content_type);
  // Measured after decoding, since the size can change: 1,800,000 bytes of UTF-16 holding ASCII
  // shrink to 900,000 and pass, while 3,000,000 bytes of ASCII fit the body cap but are refused
  // here.
  if (text.size() > kMetadataTextLimit) return fail("NFT metadata response is too large.");
  auto document = parse_json_document(text);
  if (!document) return fail("NFT metadata was not valid JSON", document.error());
  return std::move(*document);
}

}  // namespace qv
