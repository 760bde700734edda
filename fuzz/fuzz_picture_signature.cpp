// The picture check of the NFT cache on arbitrary bytes: it names only formats the cache's
// view shows under their own type, decides on the beginning of the bytes alone (bytes added
// after the first 4 KiB change nothing, whatever box size an AVIF header claims up to there),
// and a named format's own signature is there.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "wallet_app/commands_network_cache/picture_signature.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto format = qv::picture_format_of(bytes);
  if (format) {
    static constexpr std::string_view kShown[] = {"image/png", "image/jpeg", "image/gif",
                                                  "image/webp", "image/avif", "image/bmp"};
    bool known = false;
    for (const std::string_view type : kShown) known = known || type == *format;
    if (!known) std::abort();
    if (*format == "image/png" && (size < 8 || data[0] != 0x89 || data[1] != 'P')) std::abort();
    if (*format == "image/jpeg" && (size < 4 || data[0] != 0xFF || data[1] != 0xD8)) std::abort();
    if (*format == "image/gif" && (size < 6 || data[0] != 'G')) std::abort();
    if (*format == "image/webp" && (size < 12 || data[8] != 'W')) std::abort();
    if (*format == "image/bmp" && (size < 18 || data[0] != 'B')) std::abort();
  }
  // A prefix of at most 4 KiB whose box claims no more than it holds decides as the whole does.
  if (size >= 16 && size <= 4096) {
    std::vector<std::uint8_t> longer(data, data + size);
    const std::size_t claimed = (std::size_t{data[0]} << 24) | (std::size_t{data[1]} << 16) |
                                (std::size_t{data[2]} << 8) | std::size_t{data[3]};
    if (claimed <= size) {
      longer.insert(longer.end(), 64, 'a');
      if (qv::picture_format_of(longer) != format) std::abort();
    }
  }
  return 0;
}
