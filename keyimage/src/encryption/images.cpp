/*
 * Paints a text as coloured key rows with shaded rows between them, lays an optional logo over the
 * middle, turns the result and returns it as Base64 of a PNG. The logo is chosen first, because
 * its arguments can refuse the whole painting. Painting must come before the logo, which blends
 * with the colours already there and leaves the key rows alone. Turning comes last, so all the
 * earlier steps work on upright rows.
 */
#include "encryption/images.hpp"

#include <cmath>
#include <cstdio>
#include <vector>

#include "char_mappings/maps.hpp"
#include "codec/picture.hpp"
#include "common/base64.hpp"

namespace qv::encryption::images {
namespace {

using char_mappings::maps::mappings::get_color;
using char_mappings::maps::mappings::kFallbackGrey;
using char_mappings::maps::mappings::Rgb;
using keyimage::RgbaPicture;

// The built-in emblems: 32 x 32 RGBA PNG files with transparent backgrounds.
constexpr std::string_view kEthereumEmblem =
    "iVBORw0KGgoAAAANSUhEUgAAACAAAAAgCAYAAABzenr0AAAAfklEQVR42u3XwQnAIAxAUQezyzhIB+4Slh6EUmirMclXMOD5PxBFQ1gz86T9yNdC4xgCBTzjroi3uBsCBfzFzREooDZugmiNqyNQgDSuguiNdyNwAL4FZWLcsmSpnQIcIEGY3IZofAhADcL8PYADvhCu70I0PgTgjlhftKnnBGzJWm+sfTqaAAAAAElFTkSuQmCC";
constexpr std::string_view kBitcoinEmblem =
    "iVBORw0KGgoAAAANSUhEUgAAACAAAAAgCAYAAABzenr0AAAAeElEQVR42u2XUQoAIAhDO0fX7rB91gXCNBWXOOhz7EGUs7WSUHP0RZ2wYDcQabApiDZcBWEV/gRhHS6C8ApnQ1BmjlQAN7MFAAkRCsAxUkESgCPEdwCaKyiAHAD5XkH9hBDDCGIchxcSiEoGUUohajnEYgKzmqXVBoCS7NGjLrQRAAAAAElFTkSuQmCC";
constexpr std::string_view kCardanoEmblem =
    "iVBORw0KGgoAAAANSUhEUgAAACAAAAAgCAYAAABzenr0AAAAgUlEQVR42u1WQQ7AIAjzT3v33uiSHZfNQCi2Mkk8qbQCFlrbtrQdZ78XFZxC4gmeSuLNuYUAhJQFwLsXCrO1CCHpiTiB1QeKQF0BSnvpyOEXuOUOJH9eAq4oeQQmclaXAD0FEkUo1w2lBGeqFNObEb0d0wcSiZFM+htKaEBdAfqTXYEPuaQ8E4I8AAAAAElFTkSuQmCC";

std::uint8_t round_channel(float value) {
  value = std::round(value);  // half away from zero
  if (value < 0.0f) return 0;
  if (value > 255.0f) return 255;
  return static_cast<std::uint8_t>(value);
}

// Lets the logo drawing pass over the rows that carry symbols.
bool is_key_row(std::uint32_t row) {
  for (std::uint32_t key_row : kKeyRows) {
    if (key_row == row) return true;
  }
  return false;
}

// The 3,850 symbols: the payload "<4-digit length><text>" repeated from its start.
std::string symbol_sequence(std::string_view text) {
  // The length is padded to four digits, so "hello" gives the payload "0005hello". An empty text
  // still gives "0000", which keeps the loop below from running forever.
  char length[8];
  std::snprintf(length, sizeof length, "%04zu", text.size());
  std::string payload(length);
  payload.append(text);
  std::string sequence;
  sequence.reserve(kSymbolCapacity);
  while (sequence.size() < kSymbolCapacity) {
    // The last copy is cut to fit: a payload of 9 symbols goes in 427 times (3,843 symbols), and
    // its first 7 symbols fill the rest.
    sequence.append(payload, 0, std::min(payload.size(), kSymbolCapacity - sequence.size()));
  }
  return sequence;
}

// std::round (half away from zero) of a shade, which always lies in [0, 255]: a shade lies
// between the two key-row channels it mixes, because t is in [0, 1] and rounding is monotonic.
std::uint8_t round_shade(float value) {
  const float whole = static_cast<float>(static_cast<int>(value));  // truncation is the floor here
  // For 12.5 the whole part is 12 and the remainder 0.5, so the answer is 13; 12.4 gives 12.
  return static_cast<std::uint8_t>(static_cast<int>(whole) + (value - whole >= 0.5f ? 1 : 0));
}

// Paints every pixel of `picture`.
void paint_symbols(std::string_view sequence, RgbaPicture& picture) {
  constexpr std::size_t kChannels = std::size_t{kPictureSide} * 3;
  // Old pixels may survive the resize. That does no harm, since the pairs of key rows below cover
  // rows 0 to 349 without a gap and all four bytes of a pixel are written.
  picture.resize(kPictureSide, kPictureSide);
  std::array<float, kChannels> upper{};
  std::array<float, kChannels> difference{};
  // Neighbouring pairs share a key row, which is painted twice with the same colour: row 35 is the
  // end of the first pair (t = 1) and the start of the second (t = 0).
  for (std::size_t pair = 0; pair + 1 < kKeyRows.size(); ++pair) {
    const std::uint32_t upper_row = kKeyRows[pair];
    const std::uint32_t lower_row = kKeyRows[pair + 1];
    // 35 for each pair but the last, where it is 34 (315 to 349).
    const float span = static_cast<float>(lower_row - upper_row);
    for (std::uint32_t x = 0; x < kPictureSide; ++x) {
      // A character that has no symbol colour is painted in the fallback grey instead of stopping
      // the painting.
      const Rgb u = get_color(sequence[pair * kPictureSide + x]).value_or(kFallbackGrey);
      const Rgb l = get_color(sequence[(pair + 1) * kPictureSide + x]).value_or(kFallbackGrey);
      const float us[3] = {float(u.red), float(u.green), float(u.blue)};
      const float ls[3] = {float(l.red), float(l.green), float(l.blue)};
      for (int c = 0; c < 3; ++c) {
        upper[x * 3 + c] = us[c];
        difference[x * 3 + c] = ls[c] - us[c];
      }
    }
    // Row by row; each value is the same single-precision u + (l - u) * t as ever.
    for (std::uint32_t y = upper_row; y <= lower_row; ++y) {
      // Row 7 of the first pair has t = 7 / 35 = 0.2, so a channel going from 100 to 200 is
      // painted as 120.
      const float t = static_cast<float>(y - upper_row) / span;
      std::uint8_t* pixel = picture.at(0, y);
      for (std::size_t i = 0; i < kChannels; i += 3, pixel += 4) {
        pixel[0] = round_shade(upper[i] + difference[i] * t);
        pixel[1] = round_shade(upper[i + 1] + difference[i + 1] * t);
        pixel[2] = round_shade(upper[i + 2] + difference[i + 2] * t);
        pixel[3] = 255;
      }
    }
  }
}

// A logo picture ready to draw, and the width and height values that place it.
struct Logo {
  RgbaPicture picture;
  // Above 0 it replaces the alpha of all the logo's pixels; see draw_logo for what 0 does.
  std::uint8_t opacity = 0;
  // The box asked for, not the size after scaling. A 100 x 50 picture in a 100 x 100 box keeps its
  // size and is drawn from row 125, where the box begins.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Nearest-neighbour scaling to the largest size within box_width x box_height that keeps the
// aspect ratio.
RgbaPicture scale_to_fit(const RgbaPicture& source, std::uint32_t box_width, std::uint32_t box_height) {
  // The tighter side decides: 200 x 100 into 64 x 64 gives the ratios 0.32 and 0.64, so the result
  // is 64 x 32.
  const double ratio = std::min(double(box_width) / source.width, double(box_height) / source.height);
  // At least one pixel is kept, or a very thin picture would round to a side of 0.
  const auto width = static_cast<std::uint32_t>(std::max(1.0, std::round(source.width * ratio)));
  const auto height = static_cast<std::uint32_t>(std::max(1.0, std::round(source.height * ratio)));
  if (width == source.width && height == source.height) return source;
  RgbaPicture out(width, height);
  for (std::uint32_t y = 0; y < height; ++y) {
    // Samples at the middle of the target pixel, in whole numbers: from 10 rows to 4, row 1 reads
    // source row 3 * 10 / 8 = 3. The 64-bit factors keep the product from overflowing.
    const auto sy = static_cast<std::uint32_t>(std::min<std::uint64_t>(source.height - 1, (y * 2ull + 1) * source.height / (height * 2ull)));
    for (std::uint32_t x = 0; x < width; ++x) {
      const auto sx = static_cast<std::uint32_t>(std::min<std::uint64_t>(source.width - 1, (x * 2ull + 1) * source.width / (width * 2ull)));
      std::copy_n(source.at(sx, sy), 4, out.at(x, y));
    }
  }
  return out;
}

// Which logo, if any, the arguments select. The outer absent means "refuse the painting".
std::optional<std::optional<Logo>> select_logo(std::string_view logo, std::optional<std::uint8_t> opacity,
                                               std::optional<std::uint32_t> logo_width,
                                               std::optional<std::uint32_t> logo_height) {
  std::string_view built_in;
  if (logo == "ethereum") built_in = kEthereumEmblem;
  if (logo == "bitcoin") built_in = kBitcoinEmblem;
  if (logo == "cardano") built_in = kCardanoEmblem;
  if (!built_in.empty()) {
    auto picture = keyimage::decode_png(*base64_decode(built_in));
    if (!picture) return std::optional<Logo>();
    // Opacity 0 lets an emblem keep its own alpha, and 32 x 32 places it in the centre whatever
    // sizes the caller passed.
    return std::optional<Logo>(Logo{std::move(*picture), 0, 32, 32});
  }
  const auto bytes = base64_decode(logo);
  if (!bytes) return std::optional<Logo>();  // names nothing: no logo
  // This comes before the bytes are looked at as a picture, so a text that merely happens to
  // decode as Base64 also needs the three values.
  if (!opacity || !logo_width || !logo_height) return std::nullopt;
  // The caller's picture: PNG is the one format this codec reads; other bytes give no logo.
  auto picture = keyimage::decode_png(*bytes);
  // A source side of 0 would be a divisor in the scaling.
  if (!picture || picture->width == 0 || picture->height == 0 || *logo_width == 0 || *logo_height == 0) {
    return std::optional<Logo>();
  }
  return std::optional<Logo>(
      Logo{scale_to_fit(*picture, *logo_width, *logo_height), *opacity, *logo_width, *logo_height});
}

void draw_logo(RgbaPicture& picture, Logo& logo) {
  bool has_transparent_pixel = false;
  for (std::size_t i = 3; i < logo.picture.pixels.size(); i += 4) has_transparent_pixel |= logo.picture.pixels[i] == 0;
  // With opacity 0, a picture that has at least one fully transparent pixel keeps its alpha values
  // as they are.
  if (logo.opacity > 0 || !has_transparent_pixel) {
    for (std::size_t i = 3; i < logo.picture.pixels.size(); i += 4) logo.picture.pixels[i] = logo.opacity;
  }
  // 175 is half the picture side. A width of 32 starts at column 175 - 16 = 159; a box of 352 or
  // more starts at 0 and is clipped on the far side by the checks below.
  const std::uint32_t left = logo.width / 2 > 175 ? 0 : 175 - logo.width / 2;
  const std::uint32_t top = logo.height / 2 > 175 ? 0 : 175 - logo.height / 2;
  for (std::uint32_t j = 0; j < logo.picture.height; ++j) {
    const std::uint64_t row = std::uint64_t{top} + j;
    if (row >= kPictureSide) break;
    // An emblem covers rows 159 to 190 and so crosses key row 175. Blending there would change
    // symbol colours and spoil the text for the reader.
    if (is_key_row(static_cast<std::uint32_t>(row))) continue;
    for (std::uint32_t i = 0; i < logo.picture.width; ++i) {
      const std::uint64_t column = std::uint64_t{left} + i;
      if (column >= kPictureSide) break;
      const std::uint8_t* source = logo.picture.at(i, j);
      if (source[3] == 0) continue;
      const float alpha = static_cast<float>(source[3]) / 255.0f;
      std::uint8_t* target = picture.at(static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(row));
      for (int c = 0; c < 3; ++c) {
        // Source 200 over target 100 with alpha 128 gives about 100.4 + 49.8, stored as 150.
        target[c] = round_channel(float(source[c]) * alpha + float(target[c]) * (1.0f - alpha));
      }
      target[3] = 255;
    }
  }
}

// The reader must be able to undo each turn: it answers "v" with a counter-clockwise turn, while
// the flip and the transposition undo themselves.
Result<std::vector<std::uint8_t>> encode_oriented(const RgbaPicture& picture, std::string_view orientation) {
  if (orientation == "v") return keyimage::encode_png(keyimage::rotate_quarter_clockwise(picture));
  if (orientation == "h2") return keyimage::encode_png(keyimage::flip_top_to_bottom(picture));
  if (orientation == "v2") return keyimage::encode_png(keyimage::transpose(picture));
  return keyimage::encode_png(picture);
}

}  // namespace

std::optional<std::string> create_img(std::string_view text, std::string_view orientation, std::string_view logo,
                                      std::optional<std::int64_t>, std::optional<std::int64_t>,
                                      std::optional<std::int64_t>, std::optional<std::uint8_t> opacity,
                                      std::optional<std::uint32_t> logo_width,
                                      std::optional<std::uint32_t> logo_height) {
  // At 3,846 bytes the length field and text fill the key rows exactly once; a longer text would
  // lose its end.
  if (text.size() > kMaxTextSize) return std::nullopt;
  auto chosen_logo = select_logo(logo, opacity, logo_width, logo_height);
  if (!chosen_logo) return std::nullopt;
  // Painted in memory kept per thread: fresh pages for every picture cost more than painting.
  thread_local RgbaPicture canvas;
  // The canvas still holds this thread's previous painting, logo included, until this call
  // overwrites it.
  paint_symbols(symbol_sequence(text), canvas);
  if (*chosen_logo) draw_logo(canvas, **chosen_logo);
  const auto png = encode_oriented(canvas, orientation);
  if (!png) {
    std::fprintf(stderr, "Error encoding image: %s\n", png.error().c_str());
    return std::nullopt;
  }
  return base64_encode(*png);
}

}  // namespace qv::encryption::images
