#include "decryption/images.hpp"

#include <vector>

#include "char_mappings/maps.hpp"
#include "codec/picture.hpp"
#include "common/base64.hpp"
#include "encryption/images.hpp"

namespace qv::decryption::images {
namespace {

using encryption::images::kKeyRows;
using encryption::images::kPictureSide;
using encryption::images::kSymbolCapacity;
using keyimage::RgbaPicture;

// Only a picture with one side of 350 pixels and the other of at least 350 can read in one
// of the four orientations; anything else is refused from its header alone.
bool could_hold_key_image(const keyimage::PictureSize& size) {
  return (size.width == kPictureSide && size.height >= kPictureSide) ||
         (size.height == kPictureSide && size.width >= kPictureSide);
}

std::optional<std::string> read_symbols(const RgbaPicture& picture) {
  if (picture.width != kPictureSide || picture.height < kPictureSide) return std::nullopt;
  std::string symbols;
  symbols.reserve(kSymbolCapacity);
  for (std::uint32_t row : kKeyRows) {
    for (std::uint32_t x = 0; x < kPictureSide; ++x) {
      const std::uint8_t* pixel = picture.at(x, row);
      const auto symbol = char_mappings::maps::mappings::numbers_to_letter(pixel[0], pixel[1], pixel[2]);
      if (!symbol) return std::nullopt;
      symbols.push_back(*symbol);
    }
  }
  // The length field: four decimal digits; a leading "+" with three digits reads as well.
  std::size_t length = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const char c = symbols[i];
    if (i == 0 && c == '+') continue;
    if (c < '0' || c > '9') return std::nullopt;
    length = length * 10 + static_cast<std::size_t>(c - '0');
  }
  if (4 + length > kSymbolCapacity) return std::nullopt;
  return symbols.substr(4, length);
}

}  // namespace

std::optional<std::string> test_and_return(std::string_view base64_picture) {
  const auto bytes = base64_decode(base64_picture);
  if (!bytes || !keyimage::looks_like_png(*bytes)) return std::nullopt;
  const auto size = keyimage::read_png_size(*bytes);
  if (!size || size->width != kPictureSide || size->height < kPictureSide ||
      size->height > keyimage::kMaxPictureSide) {
    return std::nullopt;
  }
  // Read in memory kept per thread (fresh pages for every picture cost more than decoding);
  // a picture much larger than a key image is not kept.
  thread_local RgbaPicture picture;
  const bool decoded = keyimage::decode_png_into(*bytes, picture).has_value();
  auto text = decoded ? read_symbols(picture) : std::nullopt;
  if (picture.pixels.capacity() > 2 * std::size_t{kPictureSide} * kPictureSide * 4) picture = RgbaPicture();
  return text;
}

std::optional<std::string> decode_image_and_extract_text(std::string_view base64_picture) {
  if (auto text = test_and_return(base64_picture)) return text;

  const auto bytes = base64_decode(base64_picture);
  if (!bytes) return std::nullopt;
  const auto size = keyimage::read_png_size(*bytes);
  if (!size || !could_hold_key_image(*size)) return std::nullopt;
  const auto picture = keyimage::decode_png(*bytes);
  if (!picture) return std::nullopt;

  // The turned pictures are read straight from memory: an 8-bit RGBA PNG round trip gives
  // back the same pixels, so it could change nothing.
  if (auto text = read_symbols(keyimage::flip_top_to_bottom(*picture))) return text;
  if (auto text = read_symbols(keyimage::rotate_quarter_counter_clockwise(*picture))) return text;
  return read_symbols(keyimage::transpose(*picture));
}

}  // namespace qv::decryption::images
