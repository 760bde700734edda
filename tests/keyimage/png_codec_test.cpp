// The PNG codec has two readers: one for files laid out as the codec writes them and libpng
// for everything else. Whatever a file holds, `decode_png` must answer what libpng answers.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "codec/picture.hpp"

namespace {

using qv::keyimage::RgbaPicture;
namespace detail = qv::keyimage::detail;

// The fixed seed gives the same bytes on every run, since the standard defines the output of
// mt19937, so a failure can be repeated.
RgbaPicture noise(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
  RgbaPicture picture(width, height);
  std::mt19937 random(seed);
  for (auto& byte : picture.pixels) byte = static_cast<std::uint8_t>(random());
  return picture;
}

// A PNG file made by hand, so that every row filter, chunk layout and fault can be chosen.
struct HandMadePng {
  RgbaPicture picture;
  std::vector<int> filters;       // per row, repeated; 5 is no filter type at all
  int window_bits = 15;
  std::size_t idat_chunks = 1;    // the stream cut into this many IDAT chunks (one more empty)
  std::string ancillary;          // a tEXt chunk's data, written before the IDATs when not empty
  std::size_t extra_stream_bytes = 0;  // garbage after the zlib stream, inside the last IDAT
  std::size_t rows_missing = 0;   // rows left out of the stream
  bool bad_idat_crc = false;
  bool iend = true;

  // PNG stores its integers with the highest byte first: 350 is written as 00 00 01 5E.
  static void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
  }

  static void chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data,
                    bool bad_crc = false) {
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    // The CRC covers the type and the data but not the length, so the start is noted after the
    // length is written. A bad CRC differs from the right one in its lowest bit only.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const auto crc = crc32(0, out.data() + start, static_cast<uInt>(out.size() - start));
    put_u32(out, static_cast<std::uint32_t>(crc ^ (bad_crc ? 1u : 0u)));
  }

  // The filters as the PNG standard defines them, written out independently of the codec.
  std::vector<std::uint8_t> filtered() const {
    const std::size_t stride = std::size_t{picture.width} * 4;
    std::vector<std::uint8_t> rows;
    // The sum on the left avoids an unsigned subtraction that would wrap if more rows were missing
    // than exist. The header still states the full height: with 23 rows and 2 missing, 21 are
    // written.
    for (std::uint32_t y = 0; y + rows_missing < picture.height; ++y) {
      const int filter = filters[y % filters.size()];
      rows.push_back(static_cast<std::uint8_t>(filter));
      const std::uint8_t* row = picture.at(0, y);
      const std::uint8_t* above = y > 0 ? picture.at(0, y - 1) : nullptr;
      for (std::size_t i = 0; i < stride; ++i) {
        // a is the same channel of the pixel to the left, four bytes back, b the byte above and c
        // the one above a. Neighbours outside the picture count as 0. All three come from the
        // original pixels, never from filtered bytes, because a decoder has restored those pixels
        // by then.
        const int a = i >= 4 ? row[i - 4] : 0;
        const int b = above ? above[i] : 0;
        const int c = above && i >= 4 ? above[i - 4] : 0;
        int predicted = 0;
        if (filter == 1) predicted = a;
        if (filter == 2) predicted = b;
        if (filter == 3) predicted = (a + b) / 2;
        if (filter == 4) {
          // With a = 10, b = 20 and c = 12, p is 18 and the distances are 8, 2 and 6, so b is
          // taken. Ties go to a first, then to b; another order would give bytes that a decoder
          // restores wrongly.
          const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          predicted = pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
        }
        // The difference wraps modulo 256: 3 minus a prediction of 10 is stored as 249. For filter
        // 5 the prediction stays 0, so the row holds raw bytes under an invalid type number.
        rows.push_back(static_cast<std::uint8_t>(row[i] - predicted));
      }
    }
    return rows;
  }

  std::vector<std::uint8_t> bytes() const {
    const std::vector<std::uint8_t> rows = filtered();
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives room for the worst case, so one deflate call with Z_FINISH can complete
    // the stream. The buffer is then cut to the bytes really written.
    std::vector<std::uint8_t> stream(deflateBound(&z, rows.size()));
    z.next_in = const_cast<Bytef*>(rows.data());
    z.avail_in = static_cast<uInt>(rows.size());
    z.next_out = stream.data();
    z.avail_out = static_cast<uInt>(stream.size());
    deflate(&z, Z_FINISH);
    stream.resize(z.total_out);
    deflateEnd(&z);
    stream.insert(stream.end(), extra_stream_bytes, 0x5A);

    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    put_u32(header, picture.width);
    put_u32(header, picture.height);
    header.insert(header.end(), {8, 6, 0, 0, 0});
    chunk(out, "IHDR", header);
    if (!ancillary.empty()) chunk(out, "tEXt", std::vector<std::uint8_t>(ancillary.begin(), ancillary.end()));
    // Adding 1 after the division keeps the number of pieces within idat_chunks. A stream of 103
    // bytes in five chunks gives pieces of 21, the last one 19.
    const std::size_t piece = stream.size() / idat_chunks + 1;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
      const std::size_t end = std::min(stream.size(), at + piece);
      chunk(out, "IDAT", std::vector<std::uint8_t>(stream.begin() + at, stream.begin() + end),
            bad_idat_crc && end == stream.size());
    }
    // An IDAT without data is legal, and a reader that joins the chunks has to step over it.
    if (idat_chunks > 1) chunk(out, "IDAT", {});
    if (iend) chunk(out, "IEND", {});
    return out;
  }
};

TEST(PngCodec, BothReadersGiveOneAnswerForEveryLayout) {
  // The two flags are separate because a file can be refused by the codec's own reader and still
  // be valid. In those rows decode_png must fall back to libpng and succeed.
  struct Case {
    std::string what;
    HandMadePng png;
    bool plain;    // the codec's own reader takes it
    bool decodes;  // libpng (and so decode_png) reads it
  };
  const RgbaPicture picture = noise(37, 23, 1);
  // Each case starts from a good file and changes one thing. The five filters repeat over 23 rows,
  // so each is used at least four times, and filter 0 falls on the first row.
  auto with = [&](auto change) {
    HandMadePng png;
    png.picture = picture;
    png.filters = {0, 1, 2, 3, 4};
    change(png);
    return png;
  };
  const Case cases[] = {
      {"every filter type, row after row", with([](HandMadePng&) {}), true, true},
      {"only the up filter", with([](HandMadePng& p) { p.filters = {2}; }), true, true},
      {"only the Paeth filter", with([](HandMadePng& p) { p.filters = {4}; }), true, true},
      {"stream in five IDAT chunks and an empty one", with([](HandMadePng& p) { p.idat_chunks = 5; }), true, true},
      {"a text chunk", with([](HandMadePng& p) { p.ancillary = std::string("Comment\0hello", 13); }), false, true},
      {"a small zlib window", with([](HandMadePng& p) { p.window_bits = 9; }), false, true},
      {"bytes after the zlib stream", with([](HandMadePng& p) { p.extra_stream_bytes = 3; }), false, true},
      {"no filter type 5", with([](HandMadePng& p) { p.filters = {0, 5}; }), false, false},
      {"an IDAT with a wrong CRC", with([](HandMadePng& p) { p.bad_idat_crc = true; }), false, false},
      {"rows missing", with([](HandMadePng& p) { p.rows_missing = 2; }), false, false},
      {"no IEND", with([](HandMadePng& p) { p.iend = false; }), false, false},
  };
  for (const auto& c : cases) {
    const std::vector<std::uint8_t> bytes = c.png.bytes();
    const auto plain = detail::decode_plain_png(bytes);
    const auto by_libpng = detail::decode_png_with_libpng(bytes);
    const auto decoded = qv::keyimage::decode_png(bytes);
    EXPECT_EQ(plain.has_value(), c.plain) << c.what;
    ASSERT_EQ(by_libpng.has_value(), c.decodes) << c.what << ": " << (by_libpng ? "" : by_libpng.error());
    ASSERT_EQ(decoded.has_value(), c.decodes) << c.what;
    if (c.decodes) {
      EXPECT_EQ(by_libpng->pixels, picture.pixels) << c.what;
      EXPECT_EQ(decoded->pixels, picture.pixels) << c.what;
    } else {
      // A failure has to carry libpng's own message, so callers can't tell which reader looked at
      // the file first.
      EXPECT_EQ(decoded.error(), by_libpng.error()) << c.what;
    }
    if (plain) {
      EXPECT_EQ(plain->pixels, picture.pixels) << c.what;
    }
  }
}

TEST(PngCodec, WrittenFilesReadBackThroughBothReaders) {
  for (const auto& [width, height] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
           {1, 1}, {1, 9}, {9, 1}, {350, 350}, {350, 401}, {513, 7}}) {
    // The seed is made from the sides, 350350 for 350 x 350, so each size gets different noise.
    const RgbaPicture picture = noise(width, height, width * 1000 + height);
    const auto bytes = qv::keyimage::encode_png(picture);
    ASSERT_TRUE(bytes) << width << "x" << height;
    // The codec's own reader is asked directly, because decode_png would hide a refusal by falling
    // back to libpng.
    const auto plain = detail::decode_plain_png(*bytes);
    ASSERT_TRUE(plain) << width << "x" << height;
    EXPECT_EQ(plain->pixels, picture.pixels) << width << "x" << height;
    const auto by_libpng = detail::decode_png_with_libpng(*bytes);
    ASSERT_TRUE(by_libpng) << by_libpng.error();
    EXPECT_EQ(by_libpng->pixels, picture.pixels) << width << "x" << height;
    const auto size = qv::keyimage::read_png_size(*bytes);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, width);
    EXPECT_EQ(size->height, height);
  }
  EXPECT_FALSE(qv::keyimage::encode_png(RgbaPicture()));
}

// Key images written by earlier versions (libpng's writer: many IDAT chunks) take the fast
// reader and give libpng's pixels.
TEST(PngCodec, EarlierKeyImagesTakeTheFastReader) {
  std::ifstream in(std::string(QV_TEST_DATA_DIR) + "/keyimage/known_answer.png", std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto plain = detail::decode_plain_png(bytes);
  ASSERT_TRUE(plain);
  const auto by_libpng = detail::decode_png_with_libpng(bytes);
  ASSERT_TRUE(by_libpng);
  EXPECT_EQ(plain->pixels, by_libpng->pixels);
}

// A reused picture takes the new sides and every new pixel, also after a larger one.
TEST(PngCodec, DecodingIntoAUsedPictureLeavesNothingOfIt) {
  RgbaPicture target = noise(60, 60, 7);
  // Both pictures need fewer bytes than what the target holds before them: 14400, then 800, then
  // 732. The second is wider than the first target all the same, so a row length kept from before
  // would show. Comparing the whole pixel vectors also catches leftover bytes at the end.
  for (const RgbaPicture& picture : {noise(20, 10, 8), noise(61, 3, 9)}) {
    ASSERT_TRUE(qv::keyimage::decode_png_into(*qv::keyimage::encode_png(picture), target));
    EXPECT_EQ(target.width, picture.width);
    EXPECT_EQ(target.height, picture.height);
    EXPECT_EQ(target.pixels, picture.pixels);
  }
}

}  // namespace
