#include "codec/picture.hpp"

#include <libdeflate.h>
#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qv::keyimage {
namespace {

// libpng reports errors through a callback that must not return; it records the text and
// jumps back to the setjmp of the caller. Every C++ object of the decoding function is
// constructed before its setjmp, so the jump skips no destructor.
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

// Owns the libpng read structures.
struct ReadHandles {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~ReadHandles() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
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
  pixels->resize(size.width, size.height);
  rows.resize(size.height);
  for (std::uint32_t y = 0; y < size.height; ++y) rows[y] = pixels->at(0, y);
  png_read_image(handles.png, rows.data());
  png_read_end(handles.png, nullptr);
  return true;
}

// --- The PNG layout this codec writes, and its reader without libpng ---
//
// Written: the signature, IHDR (8-bit RGBA, not interlaced), the pixel rows in IDAT chunks
// and IEND, nothing else. Row 0 is stored as it is, every later row with the "up" filter
// (its difference to the row above); libdeflate compresses about three times as fast as
// zlib at the same size. Any PNG reader decodes the result to the same pixels.

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr int kCompressionLevel = 2;  // the size zlib's level 4 gave, in a third of its time
constexpr std::size_t kMaxIdatLength = std::size_t{1} << 30;
// Larger pictures go to libpng, which then needs no second buffer of the filtered rows.
constexpr std::uint64_t kMaxPlainPixels = std::uint64_t{1} << 22;

void put_u32(std::uint8_t* out, std::uint32_t value) {
  out[0] = static_cast<std::uint8_t>(value >> 24);
  out[1] = static_cast<std::uint8_t>(value >> 16);
  out[2] = static_cast<std::uint8_t>(value >> 8);
  out[3] = static_cast<std::uint8_t>(value);
}

std::uint32_t get_u32(const std::uint8_t* in) {
  return (std::uint32_t{in[0]} << 24) | (std::uint32_t{in[1]} << 16) | (std::uint32_t{in[2]} << 8) | in[3];
}

// Appends a chunk whose data is already in place: `out` ends with 8 bytes of room for the
// length and type, then `length` data bytes.
void close_chunk(std::vector<std::uint8_t>& out, std::size_t start, const char (&type)[5], std::size_t length) {
  put_u32(out.data() + start, static_cast<std::uint32_t>(length));
  std::memcpy(out.data() + start + 4, type, 4);
  std::uint8_t crc[4];
  put_u32(crc, libdeflate_crc32(0, out.data() + start + 4, 4 + length));
  out.insert(out.end(), crc, crc + 4);
}

struct CompressorDeleter {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
struct DecompressorDeleter {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

std::size_t stored_size(std::uint32_t width, std::uint32_t height) {
  return std::size_t{height} * (std::size_t{width} * 4 + 1);
}

// Working memory of the codec, one per thread and kept between pictures: painting or reading
// a key image needs some 500 KB of stored rows (a filter-type byte, then the row's bytes),
// and fresh pages cost more than compressing them. Rows of pictures much larger than a key
// image are released after use.
class Scratch {
 public:
  std::uint8_t* rows(std::size_t size) {
    if (rows_.size() < size) rows_.resize(size);
    return rows_.data();
  }
  void release_large_rows() {
    if (rows_.capacity() > kKeptBytes) std::vector<std::uint8_t>().swap(rows_);
  }
  libdeflate_compressor* compressor() {
    if (!compressor_) compressor_.reset(libdeflate_alloc_compressor(kCompressionLevel));
    return compressor_.get();
  }
  libdeflate_decompressor* decompressor() {
    if (!decompressor_) decompressor_.reset(libdeflate_alloc_decompressor());
    return decompressor_.get();
  }

 private:
  static constexpr std::size_t kKeptBytes = std::size_t{4} << 20;
  std::vector<std::uint8_t> rows_;
  std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor_;
  std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> decompressor_;
};

Scratch& scratch() {
  thread_local Scratch per_thread;
  return per_thread;
}

// Kept out of line: inlined into the callers' loops, gcc no longer vectorises them.
[[gnu::noinline]] void subtract_row(std::uint8_t* __restrict out, const std::uint8_t* __restrict row,
                                    const std::uint8_t* __restrict above, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<std::uint8_t>(row[i] - above[i]);
}

[[gnu::noinline]] void add_row(std::uint8_t* __restrict out, const std::uint8_t* __restrict in,
                               const std::uint8_t* __restrict above, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<std::uint8_t>(in[i] + above[i]);
}

void filter_rows(const RgbaPicture& picture, std::uint8_t* rows) {
  const std::size_t stride = std::size_t{picture.width} * 4;
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    std::uint8_t* out = rows + y * (stride + 1);
    if (y == 0) {
      out[0] = 0;
      std::memcpy(out + 1, picture.at(0, 0), stride);
    } else {
      out[0] = 2;
      subtract_row(out + 1, picture.at(0, y), picture.at(0, y - 1), stride);
    }
  }
}

Result<std::vector<std::uint8_t>> write_png(const RgbaPicture& picture) {
  Scratch& memory = scratch();
  const std::size_t rows_size = stored_size(picture.width, picture.height);
  libdeflate_compressor* const compressor = memory.compressor();
  if (compressor == nullptr) return fail("out of memory");
  const std::size_t bound = libdeflate_zlib_compress_bound(compressor, rows_size);
  if (bound > kMaxIdatLength) return fail("picture too large");
  std::uint8_t* const rows = memory.rows(rows_size);
  filter_rows(picture, rows);

  std::vector<std::uint8_t> out(kSignature, kSignature + sizeof kSignature);
  out.reserve(sizeof kSignature + 25 + 12 + bound + 12);
  std::size_t start = out.size();
  out.resize(start + 8 + 13);
  std::uint8_t* header = out.data() + start + 8;
  put_u32(header, picture.width);
  put_u32(header + 4, picture.height);
  header[8] = 8;   // bits per channel
  header[9] = 6;   // RGBA
  header[10] = 0;  // deflate
  header[11] = 0;  // adaptive filters
  header[12] = 0;  // not interlaced
  close_chunk(out, start, "IHDR", 13);

  start = out.size();
  out.resize(start + 8 + bound);
  const std::size_t length = libdeflate_zlib_compress(compressor, rows, rows_size, out.data() + start + 8, bound);
  memory.release_large_rows();
  if (length == 0) return fail("compression failed");
  out.resize(start + 8 + length);
  close_chunk(out, start, "IDAT", length);

  start = out.size();
  out.resize(start + 8);
  close_chunk(out, start, "IEND", 0);
  return out;
}

std::uint8_t paeth(std::uint8_t left, std::uint8_t up, std::uint8_t up_left) {
  const int estimate = int{left} + up - up_left;
  const int to_left = std::abs(estimate - left);
  const int to_up = std::abs(estimate - up);
  const int to_up_left = std::abs(estimate - up_left);
  if (to_left <= to_up && to_left <= to_up_left) return left;
  return to_up <= to_up_left ? up : up_left;
}

// Undoes the row filters; false on a filter type that does not exist.
bool unfilter(const std::uint8_t* rows, RgbaPicture& picture) {
  const std::size_t stride = std::size_t{picture.width} * 4;
  const std::vector<std::uint8_t> zero_row(stride, 0);
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    const std::uint8_t* in = rows + y * (stride + 1);
    const std::uint8_t filter = *in++;
    std::uint8_t* out = picture.at(0, y);
    const std::uint8_t* up = y == 0 ? zero_row.data() : picture.at(0, y - 1);
    switch (filter) {
      case 0: std::memcpy(out, in, stride); break;
      case 1:
        for (std::size_t i = 0; i < stride; ++i) out[i] = static_cast<std::uint8_t>(in[i] + (i >= 4 ? out[i - 4] : 0));
        break;
      case 2: add_row(out, in, up, stride); break;
      case 3:
        for (std::size_t i = 0; i < stride; ++i) {
          const int left = i >= 4 ? out[i - 4] : 0;
          out[i] = static_cast<std::uint8_t>(in[i] + ((left + up[i]) >> 1));
        }
        break;
      case 4:
        for (std::size_t i = 0; i < stride; ++i) {
          const std::uint8_t left = i >= 4 ? out[i - 4] : 0;
          const std::uint8_t up_left = i >= 4 ? up[i - 4] : 0;
          out[i] = static_cast<std::uint8_t>(in[i] + paeth(left, up[i], up_left));
        }
        break;
      default: return false;
    }
  }
  return true;
}

struct Chunk {
  std::string_view type;
  std::span<const std::uint8_t> data;
};

// The chunk at `at`, its CRC checked, and `at` moved past it; absent when it is cut short,
// too long for PNG, or its CRC does not match.
std::optional<Chunk> next_chunk(std::span<const std::uint8_t> bytes, std::size_t& at) {
  if (bytes.size() - at < 12) return std::nullopt;
  const std::uint32_t length = get_u32(bytes.data() + at);
  if (length > 0x7FFFFFFFu || length > bytes.size() - at - 12) return std::nullopt;
  const std::uint8_t* type = bytes.data() + at + 4;
  if (get_u32(type + 4 + length) != libdeflate_crc32(0, type, 4 + std::size_t{length})) return std::nullopt;
  at += 12 + std::size_t{length};
  return Chunk{std::string_view(reinterpret_cast<const char*>(type), 4), std::span(type + 4, length)};
}

// Decodes into `picture` a PNG file laid out as this codec writes it (8-bit RGBA, not
// interlaced, IHDR, then IDAT chunks, then IEND, no other chunk, one complete zlib stream
// with a 32 KiB window holding exactly the rows), without libpng. False for every other
// file, valid or not (`picture` then holds anything): those go to libpng, so the two
// readers never give different answers.
bool read_plain_png(std::span<const std::uint8_t> bytes, RgbaPicture& picture) {
  if (!looks_like_png(bytes)) return false;
  std::size_t at = sizeof kSignature;
  const auto header = next_chunk(bytes, at);
  if (!header || header->type != "IHDR" || header->data.size() != 13) return false;
  const std::uint32_t width = get_u32(header->data.data());
  const std::uint32_t height = get_u32(header->data.data() + 4);
  const std::uint8_t layout[5] = {8, 6, 0, 0, 0};
  if (std::memcmp(header->data.data() + 8, layout, sizeof layout) != 0) return false;
  if (width == 0 || height == 0 || width > kMaxPictureSide || height > kMaxPictureSide ||
      std::uint64_t{width} * height > kMaxPlainPixels) {
    return false;
  }

  // The IDAT run: one chunk is read in place, several are joined.
  std::span<const std::uint8_t> stream;
  std::vector<std::uint8_t> joined;
  std::size_t idat_chunks = 0;
  for (;;) {
    const auto chunk = next_chunk(bytes, at);
    if (!chunk) return false;
    if (chunk->type == "IEND") {
      if (idat_chunks == 0 || !chunk->data.empty()) return false;
      break;
    }
    if (chunk->type != "IDAT") return false;
    if (++idat_chunks == 1) {
      stream = chunk->data;
      continue;
    }
    if (idat_chunks == 2) joined.assign(stream.begin(), stream.end());
    joined.insert(joined.end(), chunk->data.begin(), chunk->data.end());
    stream = joined;
  }
  // CMF 0x78: deflate with a 32 KiB window, the window zlib (and so libpng) accepts for
  // every distance; the dictionary flag is refused by libdeflate itself.
  if (stream.size() < 2 || stream[0] != 0x78) return false;

  Scratch& memory = scratch();
  libdeflate_decompressor* const decompressor = memory.decompressor();
  if (decompressor == nullptr) return false;
  const std::size_t rows_size = stored_size(width, height);
  std::uint8_t* const rows = memory.rows(rows_size);
  std::size_t consumed = 0;
  // No output length asked for: anything but exactly the rows is a failure.
  const bool inflated = libdeflate_zlib_decompress_ex(decompressor, stream.data(), stream.size(), rows, rows_size,
                                                      &consumed, nullptr) == LIBDEFLATE_SUCCESS &&
                        consumed == stream.size();
  picture.resize(width, height);
  const bool read = inflated && unfilter(rows, picture);
  memory.release_large_rows();
  return read;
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

Status decode_with_libpng(std::span<const std::uint8_t> bytes, RgbaPicture& picture) {
  CodecErrors errors;
  PictureSize size;
  std::vector<png_bytep> rows;
  if (!looks_like_png(bytes)) return fail("invalid PNG signature");
  if (!run_decode(bytes, errors, size, &picture, rows)) return fail(errors.message);
  return {};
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
  RgbaPicture picture;
  if (auto read = decode_png_into(bytes, picture); !read) return tl::unexpected(read.error());
  return picture;
}

Status decode_png_into(std::span<const std::uint8_t> bytes, RgbaPicture& picture) {
  if (read_plain_png(bytes, picture)) return {};
  return decode_with_libpng(bytes, picture);
}

Result<std::vector<std::uint8_t>> encode_png(const RgbaPicture& picture) {
  if (picture.width == 0 || picture.height == 0 ||
      picture.pixels.size() != std::size_t{picture.width} * picture.height * 4) {
    return fail("invalid picture dimensions");
  }
  return write_png(picture);
}

namespace detail {

Result<RgbaPicture> decode_png_with_libpng(std::span<const std::uint8_t> bytes) {
  RgbaPicture picture;
  if (auto read = decode_with_libpng(bytes, picture); !read) return tl::unexpected(read.error());
  return picture;
}

std::optional<RgbaPicture> decode_plain_png(std::span<const std::uint8_t> bytes) {
  RgbaPicture picture;
  if (!read_plain_png(bytes, picture)) return std::nullopt;
  return picture;
}

}  // namespace detail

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
