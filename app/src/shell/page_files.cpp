/*
 * Answers page requests from the files compiled into the executable. A URL is reduced to a decoded
 * path, candidate keys are looked up through a seeded hash into the store's slot table, and the
 * file found is decompressed into a buffer the response owns. The store is only read and no state
 * is kept between requests.
 */
#include "shell/page_files.hpp"

#include <brotli/decode.h>

#include <algorithm>

#include "common/utf8.hpp"

namespace qv {
namespace {

// 32-bit FNV-1a with the seed mixed into the offset basis. The slot table must be built with this
// same function and seed, or lookups miss.
std::uint32_t seeded_fnv1a(std::uint32_t seed, std::string_view text) {
  std::uint32_t hash = 2166136261u ^ seed;
  for (const unsigned char c : text) {
    hash ^= c;
    hash *= 16777619u;
  }
  return hash;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX sequences become their bytes (a malformed one stays as written); the result is made
// valid UTF-8 with replacement characters.
std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must exist: "%41" becomes "A", while a trailing "%4" is copied as written.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    bytes += text[i];
  }
  return utf8_lossy(bytes);
}

std::string content_type_for(std::string_view path, const std::vector<std::uint8_t>& body) {
  static constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (body.size() >= sizeof kPngSignature && std::equal(std::begin(kPngSignature), std::end(kPngSignature), body.begin())) {
    return "image/png";
  }
  const std::size_t dot = path.rfind('.');
  const std::string_view extension = dot == std::string_view::npos ? path : path.substr(dot + 1);
  if (extension == "css") return "text/css";
  if (extension == "js") return "text/javascript";
  return "text/html";
}

}  // namespace

const EmbeddedPageFile* find_page_file(std::string_view key) {
  const EmbeddedPageStore& store = kEmbeddedPageStore;
  if (store.slot_count == 0) return nullptr;
  // An unknown key also lands on some slot, so the full key comparison below decides. The zero
  // check above keeps the modulo defined.
  const std::int16_t index = store.slots[seeded_fnv1a(store.seed, key) % store.slot_count];
  if (index < 0) return nullptr;
  const EmbeddedPageFile& file = store.files[index];
  return key == file.key ? &file : nullptr;
}

std::optional<std::vector<std::uint8_t>> decompress_page_file(const EmbeddedPageFile& file) {
  std::vector<std::uint8_t> plain(file.plain_size);
  std::size_t size = plain.size();
  // `size` goes in as the buffer's capacity and comes back as the bytes written, so a stream
  // shorter or longer than `plain_size` is refused.
  if (BrotliDecoderDecompress(file.compressed_size, file.compressed, &size, plain.data()) != BROTLI_DECODER_RESULT_SUCCESS ||
      size != file.plain_size) {
    return std::nullopt;
  }
  return plain;
}

PageResponse serve_page_request(std::string_view url) {
  // npos is the largest value, so the minimum is the earlier mark, or the whole URL when neither
  // occurs. Cutting before decoding keeps an encoded "%3F" in the path.
  std::string_view rest = url.substr(0, std::min(url.find('?'), url.find('#')));
  if (rest.substr(0, kPageOrigin.size()) == kPageOrigin) {
    rest.remove_prefix(kPageOrigin.size());
  } else {
    rest = {};
  }
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  std::string path = percent_decode(rest);
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }
  const EmbeddedPageFile* file = nullptr;
  // For "settings" this tries "/settings", "/settings.html", "/settings/index.html", then
  // "/index.html".
  for (const std::string& candidate : {"/" + path, "/" + path + ".html", "/" + path + "/index.html",
                                       std::string("/index.html")}) {
    if ((file = find_page_file(candidate)) != nullptr) break;
  }
  PageResponse response;
  std::optional<std::vector<std::uint8_t>> body;
  if (file != nullptr) body = decompress_page_file(*file);
  if (!body) {
    response.status = 500;
    response.content_type = "text/plain";
    return response;
  }
  response.body = std::move(*body);
  // Reads `response.body` because `*body` has just been moved from.
  response.content_type = content_type_for(path, response.body);
  return response;
}

}  // namespace qv
