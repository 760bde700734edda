/*
 * Tests the leading bytes against one signature after another and answers the first media type
 * that fits, or none. Text signatures go through a comparison that checks its own bounds, so short
 * input just fails to match. The two integer readers check nothing, so the AVIF and BMP tests
 * compare the length before they call them.
 */
#include "wallet_app/commands_network_cache/picture_signature.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

namespace qv {

namespace {

// The offset is compared first so that the subtraction cannot wrap: 10 bytes with "WEBP" at offset
// 8 leave 2, fewer than 4, hence false.
bool begins_with(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view text) {
  if (bytes.size() < offset || bytes.size() - offset < text.size()) return false;
  // Both sides are compared as unsigned bytes; where char is signed, the PNG signature's 0x89
  // would otherwise be negative and never equal 137.
  return std::equal(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                    [](char expected, std::uint8_t byte) { return static_cast<std::uint8_t>(expected) == byte; });
}

std::uint32_t big_endian_32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return (std::uint32_t{bytes[offset]} << 24) | (std::uint32_t{bytes[offset + 1]} << 16) |
         (std::uint32_t{bytes[offset + 2]} << 8) | std::uint32_t{bytes[offset + 3]};
}

std::uint32_t little_endian_32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return std::uint32_t{bytes[offset]} | (std::uint32_t{bytes[offset + 1]} << 8) |
         (std::uint32_t{bytes[offset + 2]} << 16) | (std::uint32_t{bytes[offset + 3]} << 24);
}

// An ISO base media file whose first box is "ftyp" naming an AVIF brand: the major brand at
// offset 8, the compatible brands from offset 16 to the box's end (within the bytes given).
bool is_avif(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 16 || !begins_with(bytes, 4, "ftyp")) return false;
  const std::size_t box_size = big_endian_32(bytes, 0);
  if (box_size < 16 || box_size % 4 != 0) return false;
  // The box may claim more than the bytes given, so the scan stops at whichever ends first.
  const std::size_t end = std::min(box_size, bytes.size());
  const auto avif_brand = [&](std::size_t offset) {
    return begins_with(bytes, offset, "avif") || begins_with(bytes, offset, "avis");
  };
  if (avif_brand(8)) return true;
  // Starts past the four bytes at offset 12, which are the minor version, not a brand. A box of 24
  // bytes has brands at 16 and 20.
  for (std::size_t offset = 16; offset + 4 <= end; offset += 4) {
    if (avif_brand(offset)) return true;
  }
  return false;
}

bool is_bmp(std::span<const std::uint8_t> bytes) {
  static constexpr std::array<std::uint32_t, 7> kHeaderSizes = {12, 40, 52, 56, 64, 108, 124};
  // The header size occupies bytes 14 to 17, hence at least 18 bytes.
  if (bytes.size() < 18 || !begins_with(bytes, 0, "BM")) return false;
  return std::find(kHeaderSizes.begin(), kHeaderSizes.end(), little_endian_32(bytes, 14)) != kHeaderSizes.end();
}

}  // namespace

std::optional<std::string_view> picture_format_of(std::span<const std::uint8_t> bytes) {
  if (begins_with(bytes, 0, "\x89PNG\r\n\x1a\n")) return "image/png";
  if (bytes.size() >= 4 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return "image/jpeg";
  if (begins_with(bytes, 0, "GIF87a") || begins_with(bytes, 0, "GIF89a")) return "image/gif";
  if (begins_with(bytes, 0, "RIFF") && begins_with(bytes, 8, "WEBP")) return "image/webp";
  if (is_avif(bytes)) return "image/avif";
  if (is_bmp(bytes)) return "image/bmp";
  return std::nullopt;
}

}  // namespace qv
