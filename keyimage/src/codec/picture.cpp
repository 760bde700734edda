#include "codec/picture.hpp"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

namespace qv::keyimage {
namespace {

// libpng reports errors through a callback that must not return; it records the text and
// jumps back to the setjmp of the caller. Every C++ object of a decoding or encoding
// function is constructed before its setjmp, so the jump skips no destructor.
struct CodecErrors {
  char message[256] = {};
};

[[noreturn]] void on_error(png_structp png, png_const_charp text) {
  auto* errors = static_cast<CodecErrors*>(png_get_error_ptr(png));
  if (errors != nullptr) std::snprintf(errors->message, sizeof errors->message, "%s", text ? text : "unknown error");
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

struct MemoryReader {
  std::span<const std::uint8_t> bytes;
  std::size_t offset = 0;
};

void read_from_memory(png_structp png, png_bytep out, png_size_t length) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (length > reader->bytes.size() - reader->offset) png_error(png, "unexpected end of file");
  std::memcpy(out, reader->bytes.data() + reader->offset, length);
  reader->offset += length;
}

void write_to_memory(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void flush_memory(png_structp) {}

// Owns the libpng read structures.
struct ReadHandles {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~ReadHandles() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

struct WriteHandles {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~WriteHandles() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

// False, with the reason recorded, when libpng could not allocate its structures.
bool created(png_structp png, png_infop info, CodecErrors& errors) {
  if (png != nullptr && info != nullptr) return true;
  std::snprintf(errors.message, sizeof errors.message, "out of memory");
  return false;
}

// Decodes the header and, when `pixels` is given, the whole picture. Returns false with
// `errors` filled on failure.
bool run_decode(std::span<const std::uint8_t> bytes, CodecErrors& errors, PictureSize& size, RgbaPicture* pixels,
                std::vector<png_bytep>& rows) {
  ReadHandles handles;
  MemoryReader reader{bytes, 0};
  handles.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, on_error, on_warning);
  if (handles.png != nullptr) handles.info = png_create_info_struct(handles.png);
  if (!created(handles.png, handles.info, errors)) return false;
  if (setjmp(png_jmpbuf(handles.png))) return false;

  png_set_user_limits(handles.png, kMaxPictureSide, kMaxPictureSide);
  png_set_read_fn(handles.png, &reader, read_from_memory);
  png_read_info(handles.png, handles.info);
  size.width = png_get_image_width(handles.png, handles.info);
  size.height = png_get_image_height(handles.png, handles.info);
  if (pixels == nullptr) return true;

  const png_byte colour_type = png_get_color_type(handles.png, handles.info);
  const png_byte depth = png_get_bit_depth(handles.png, handles.info);
  if (colour_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(handles.png);
  if (colour_type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(handles.png);
  if (png_get_valid(handles.png, handles.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(handles.png);
  if (depth == 16) png_set_scale_16(handles.png);
  if (colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(handles.png);
  png_set_add_alpha(handles.png, 0xFF, PNG_FILLER_AFTER);  // no effect when alpha is present
  png_set_interlace_handling(handles.png);
  png_read_update_info(handles.png, handles.info);
  if (png_get_rowbytes(handles.png, handles.info) != std::size_t{size.width} * 4) {
    png_error(handles.png, "unsupported pixel layout");
  }
  pixels->width = size.width;
  pixels->height = size.height;
  pixels->pixels.assign(std::size_t{size.width} * size.height * 4, 0);
  rows.resize(size.height);
  for (std::uint32_t y = 0; y < size.height; ++y) rows[y] = pixels->at(0, y);
  png_read_image(handles.png, rows.data());
  png_read_end(handles.png, nullptr);
  return true;
}

bool run_encode(const RgbaPicture& picture, CodecErrors& errors, std::vector<std::uint8_t>& out,
                std::vector<png_bytep>& rows) {
  WriteHandles handles;
  handles.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, on_error, on_warning);
  if (handles.png != nullptr) handles.info = png_create_info_struct(handles.png);
  if (!created(handles.png, handles.info, errors)) return false;
  if (setjmp(png_jmpbuf(handles.png))) return false;

  png_set_write_fn(handles.png, &out, write_to_memory, flush_memory);
  png_set_IHDR(handles.png, handles.info, picture.width, picture.height, 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The rows between key rows shade linearly downwards, so the "up" filter leaves small,
  // repetitive differences; level 4 with the filtered strategy paints a key image in about
  // a third of the default level's time for some 10% more bytes (about 105 KB).
  png_set_compression_level(handles.png, 4);
  png_set_compression_strategy(handles.png, Z_FILTERED);
  png_set_filter(handles.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_write_info(handles.png, handles.info);
  rows.resize(picture.height);
  for (std::uint32_t y = 0; y < picture.height; ++y) rows[y] = const_cast<png_bytep>(picture.at(0, y));
  png_write_image(handles.png, rows.data());
  png_write_end(handles.png, nullptr);
  return true;
}

template <typename Map>
RgbaPicture remap(const RgbaPicture& picture, std::uint32_t width, std::uint32_t height, Map source_of) {
  RgbaPicture out(width, height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const auto [sx, sy] = source_of(x, y);
      std::memcpy(out.at(x, y), picture.at(sx, sy), 4);
    }
  }
  return out;
}

}  // namespace

bool looks_like_png(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0;
}

Result<PictureSize> read_png_size(std::span<const std::uint8_t> bytes) {
  CodecErrors errors;
  PictureSize size;
  std::vector<png_bytep> rows;
  if (!looks_like_png(bytes)) return fail("invalid PNG signature");
  if (!run_decode(bytes, errors, size, nullptr, rows)) return fail(errors.message);
  return size;
}

Result<RgbaPicture> decode_png(std::span<const std::uint8_t> bytes) {
  CodecErrors errors;
  PictureSize size;
  RgbaPicture picture;
  std::vector<png_bytep> rows;
  if (!looks_like_png(bytes)) return fail("invalid PNG signature");
  if (!run_decode(bytes, errors, size, &picture, rows)) return fail(errors.message);
  return picture;
}

Result<std::vector<std::uint8_t>> encode_png(const RgbaPicture& picture) {
  CodecErrors errors;
  std::vector<std::uint8_t> out;
  std::vector<png_bytep> rows;
  if (picture.width == 0 || picture.height == 0 ||
      picture.pixels.size() != std::size_t{picture.width} * picture.height * 4) {
    return fail("invalid picture dimensions");
  }
  out.reserve(picture.pixels.size() / 4);
  if (!run_encode(picture, errors, out, rows)) return fail(errors.message);
  return out;
}

RgbaPicture rotate_quarter_clockwise(const RgbaPicture& picture) {
  const std::uint32_t h = picture.height;
  return remap(picture, picture.height, picture.width,
               [h](std::uint32_t x, std::uint32_t y) { return std::pair{y, h - 1 - x}; });
}

RgbaPicture rotate_quarter_counter_clockwise(const RgbaPicture& picture) {
  const std::uint32_t w = picture.width;
  return remap(picture, picture.height, picture.width,
               [w](std::uint32_t x, std::uint32_t y) { return std::pair{w - 1 - y, x}; });
}

RgbaPicture flip_top_to_bottom(const RgbaPicture& picture) {
  RgbaPicture out(picture.width, picture.height);
  const std::size_t row = std::size_t{picture.width} * 4;
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    std::memcpy(out.at(0, y), picture.at(0, picture.height - 1 - y), row);
  }
  return out;
}

RgbaPicture transpose(const RgbaPicture& picture) {
  return remap(picture, picture.height, picture.width,
               [](std::uint32_t x, std::uint32_t y) { return std::pair{y, x}; });
}

}  // namespace qv::keyimage
