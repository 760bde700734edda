// An NFT metadata response on arbitrary bytes: the first line is the Content-Type, the rest
// the body. Decoding must give valid UTF-8, and a document it accepts must be written out
// pretty, read back, and written out again to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/utf8.hpp"
#include "wallet_app/commands_network_cache/ipfs_metadata.hpp"
#include "wallet_app/commands_network_cache/store_files.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto line_end = input.find('\n');
  const std::string_view content_type =
      line_end == std::string_view::npos ? std::string_view() : input.substr(0, line_end);
  const std::string_view body = line_end == std::string_view::npos ? input : input.substr(line_end + 1);
  const std::string text = qv::decode_response_text(body, content_type);
  if (!qv::is_valid_utf8(text)) std::abort();
  const auto document = qv::parse_json_document(text);
  if (!document) return 0;
  const std::string pretty = qv::to_pretty_json(*document);
  const auto again = qv::parse_json_document(pretty);
  if (!again || qv::to_pretty_json(*again) != pretty) std::abort();
  return 0;
}
