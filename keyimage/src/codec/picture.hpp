// 8-bit RGBA pictures, their PNG form, and the quarter turns and flips that key
// images are painted and read in.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/result.hpp"

namespace qv::keyimage {

struct RgbaPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // row after row, four bytes (R, G, B, A) per pixel

  RgbaPicture() = default;
  RgbaPicture(std::uint32_t w, std::uint32_t h) : width(w), height(h), pixels(std::size_t{w} * h * 4, 0) {}

  // New sides, keeping the buffer's memory; the pixels are then unspecified.
  void resize(std::uint32_t w, std::uint32_t h) {
    width = w;
    height = h;
    pixels.resize(std::size_t{w} * h * 4);
  }

  std::uint8_t* at(std::uint32_t x, std::uint32_t y) { return pixels.data() + (std::size_t{y} * width + x) * 4; }
  const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const {
    return pixels.data() + (std::size_t{y} * width + x) * 4;
  }
};

// Largest side of a picture that is decoded at all. Key images are 350 pixels on one side;
// the limit keeps a hostile header from asking for gigabytes before a pixel is read.
inline constexpr std::uint32_t kMaxPictureSide = 16384;

// True when `bytes` begin with the PNG signature.
bool looks_like_png(std::span<const std::uint8_t> bytes);

// Reads the width and height from a PNG header without decoding pixels; absent when the
// bytes are not a PNG file.
struct PictureSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
Result<PictureSize> read_png_size(std::span<const std::uint8_t> bytes);

// Decodes a PNG file of any colour type and depth into 8-bit RGBA (palette and grey
// expanded, 16-bit channels scaled, missing alpha set to 255; no gamma applied, so stored
// colours come back exactly). The error is libpng's own description. Files laid out as
// `encode_png` writes them (also those of earlier versions, written by libpng) take a
// faster reader of that one layout; it gives exactly libpng's pixels and leaves every
// other file, and every file it cannot read, to libpng.
Result<RgbaPicture> decode_png(std::span<const std::uint8_t> bytes);
// The same into `picture`, reusing its memory (`picture` is unspecified after a failure).
Status decode_png_into(std::span<const std::uint8_t> bytes, RgbaPicture& picture);

// Encodes an RGBA picture as an 8-bit RGBA PNG file: IHDR, IDAT, IEND, the rows filtered
// "up" and compressed with libdeflate.
Result<std::vector<std::uint8_t>> encode_png(const RgbaPicture& picture);

namespace detail {
// The two readers behind `decode_png`, for tests that hold them to one answer.
Result<RgbaPicture> decode_png_with_libpng(std::span<const std::uint8_t> bytes);
std::optional<RgbaPicture> decode_plain_png(std::span<const std::uint8_t> bytes);
}  // namespace detail

// Pixel (x, y) moves to (height - 1 - y, x).
RgbaPicture rotate_quarter_clockwise(const RgbaPicture& picture);
// Pixel (x, y) moves to (y, width - 1 - x).
RgbaPicture rotate_quarter_counter_clockwise(const RgbaPicture& picture);
// Row y becomes row height - 1 - y.
RgbaPicture flip_top_to_bottom(const RgbaPicture& picture);
// Pixel (x, y) moves to (y, x).
RgbaPicture transpose(const RgbaPicture& picture);

}  // namespace qv::keyimage
