/*
 * Paints texts into 350 x 350 key images and reads them back, through the painter, the PNG codec
 * and the two readers together. Most tests decode the painted file to pixels, change or compare
 * some of them, and encode the result again for the reader. The small helpers at the top
 * dereference their results unchecked, so they suit only input that must succeed. Between them the
 * tests pin the orientations, the payload limit, the shading between key rows, the logo area and
 * the inputs a reader has to refuse.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "char_mappings/maps.hpp"
#include "codec/picture.hpp"
#include "common/base64.hpp"
#include "decryption/images.hpp"
#include "encryption/images.hpp"
#include "encryption/text.hpp"

namespace images = qv::encryption::images;
namespace reader = qv::decryption::images;
using qv::keyimage::RgbaPicture;

namespace {

RgbaPicture picture_of(const std::string& base64_png) {
  return *qv::keyimage::decode_png(*qv::base64_decode(base64_png));
}

std::string base64_of(const RgbaPicture& picture) { return qv::base64_encode(*qv::keyimage::encode_png(picture)); }

// 2562 characters is the length of 1281 bytes written in hex, the same size of key text that the
// known answer test encrypts.
std::string container_text() {
  return *qv::encryption::text::encrypts(std::string(2562, 'c'), "wallet key");
}

TEST(KeyImagePicture, EveryOrientationReadsBack) {
  const std::string text = container_text();
  for (const char* orientation : {"h", "v", "h2", "v2", "x"}) {
    const auto painted = images::create_img(text, orientation, "empty", 120, 234, 100);
    ASSERT_TRUE(painted) << orientation;
    const RgbaPicture picture = picture_of(*painted);
    EXPECT_EQ(picture.width, 350u);
    EXPECT_EQ(picture.height, 350u);
    EXPECT_EQ(reader::decode_image_and_extract_text(*painted), text) << orientation;
    // decode_image_and_extract_text finds the text in all five cases, while test_and_return reads
    // only a picture that stands as "h" paints it. "x" belongs to that group because it falls back
    // to "h".
    const bool as_painted = std::string_view(orientation) == "h" || std::string_view(orientation) == "x";
    EXPECT_EQ(reader::test_and_return(*painted).has_value(), as_painted) << orientation;
  }
  // An unknown orientation paints exactly like "h".
  EXPECT_EQ(picture_of(*images::create_img(text, "x", "empty")).pixels,
            picture_of(*images::create_img(text, "h", "empty")).pixels);
}

TEST(KeyImagePicture, PayloadLimitsAndRepetition) {
  // Eleven key rows of 350 pixels hold 3850 symbols. Four go to the length digits, which leaves
  // 3846 for the text, so one character more must be refused.
  const std::string full(3846, 'Q');
  EXPECT_EQ(reader::test_and_return(*images::create_img(full, "h", "empty")), full);
  EXPECT_FALSE(images::create_img(std::string(3847, 'Q'), "h", "empty"));
  EXPECT_EQ(reader::test_and_return(*images::create_img("", "h", "empty")), "");

  // "0003abc" repeated over the 3,850 key-row pixels, key row after key row.
  const RgbaPicture picture = picture_of(*images::create_img("abc", "h", "empty"));
  const std::string payload = "0003abc";
  // The counter runs on from one key row to the next instead of starting over. With seven symbols,
  // the second row begins at symbol 350, and 350 % 7 = 0 makes that the first '0' again.
  std::size_t j = 0;
  for (std::uint32_t row : images::kKeyRows) {
    for (std::uint32_t x = 0; x < 350; ++x, ++j) {
      const auto expected = *qv::char_mappings::maps::mappings::get_color(payload[j % payload.size()]);
      const std::uint8_t* pixel = picture.at(x, row);
      ASSERT_EQ((qv::char_mappings::maps::mappings::Rgb{pixel[0], pixel[1], pixel[2]}), expected) << x << "," << row;
      ASSERT_EQ(pixel[3], 255);
    }
  }
}

TEST(KeyImagePicture, RowsBetweenKeyRowsShadeLinearly) {
  const RgbaPicture picture = picture_of(*images::create_img("AAAA", "h", "empty"));
  // Column 0: key row 0 holds '0' (length digit), key row 35 holds symbol 350 = "0004AAAA"[350 % 8] = 'A'.
  const auto upper = *qv::char_mappings::maps::mappings::get_color('0');
  const auto lower = *qv::char_mappings::maps::mappings::get_color("0004AAAA"[350 % 8]);
  // Both ends are included: t is 0 at row 0 and 1 at row 35, where the colours must be exactly
  // those of the key rows. At row 7, t is 0.2, a fifth of the way from the upper red to the lower.
  // The sum is done in single precision and rounded to the nearest whole value.
  for (std::uint32_t y = 0; y <= 35; ++y) {
    const float t = static_cast<float>(y) / 35.0f;
    const float red = std::round(float(upper.red) + (float(lower.red) - float(upper.red)) * t);
    EXPECT_EQ(picture.at(0, y)[0], static_cast<std::uint8_t>(std::clamp(red, 0.0f, 255.0f))) << y;
  }
}

TEST(KeyImagePicture, CharacterOutsideTheAlphabetPaintsGreyAndNeverReads) {
  const auto painted = images::create_img("has a space", "h", "empty");
  ASSERT_TRUE(painted);
  const RgbaPicture picture = picture_of(*painted);
  const std::uint8_t* pixel = picture.at(7, 0);  // "0011has a space": the space is symbol 7
  EXPECT_EQ(pixel[0], 199);
  EXPECT_EQ(pixel[1], 199);
  EXPECT_EQ(pixel[2], 199);
  EXPECT_FALSE(reader::decode_image_and_extract_text(*painted));
}

TEST(KeyImagePicture, TallPicturesReadAndShortOnesNever) {
  const std::string text = "hello/world+";
  RgbaPicture picture = picture_of(*images::create_img(text, "h", "empty"));
  RgbaPicture tall(350, 400);
  // Both pictures are 350 wide, so a plain copy of the bytes puts every row at its old height and
  // the key rows stay where the reader looks. The 50 rows below carry nothing of the text.
  std::copy(picture.pixels.begin(), picture.pixels.end(), tall.pixels.begin());
  EXPECT_EQ(reader::decode_image_and_extract_text(base64_of(tall)), text);

  RgbaPicture short_picture(350, 349);
  // The count comes from the shorter picture, 350 * 349 * 4 bytes, so only row 349 is lost. That
  // is the last key row.
  std::copy_n(picture.pixels.begin(), short_picture.pixels.size(), short_picture.pixels.begin());
  EXPECT_FALSE(reader::decode_image_and_extract_text(base64_of(short_picture)));
}

TEST(KeyImagePicture, AlphaIsIgnoredButAForeignKeyRowColourFails) {
  const std::string text = container_text();
  RgbaPicture picture = picture_of(*images::create_img(text, "h", "empty"));
  // Row 175 is a key row, so these alpha values sit on pixels the reader does use.
  for (std::uint32_t x = 0; x < 350; ++x) picture.at(x, 175)[3] = 17;
  EXPECT_EQ(reader::decode_image_and_extract_text(base64_of(picture)), text);
  // One wrong pixel is enough, even in the repeated part. With the 3500-character container of the
  // known answer test, length and text fill 3504 symbols, and this pixel is symbol 10 * 350 + 100
  // = 3600.
  picture.at(100, 349)[0] = 199;
  picture.at(100, 349)[1] = 199;
  picture.at(100, 349)[2] = 199;
  EXPECT_FALSE(reader::decode_image_and_extract_text(base64_of(picture)));
}

TEST(KeyImagePicture, BytesThatAreNoPictureAreAFailureNotACarriedText) {
  const std::string not_png = qv::base64_encode(std::string_view("just some text, no picture"));
  EXPECT_FALSE(reader::test_and_return(not_png));
  EXPECT_FALSE(reader::decode_image_and_extract_text(not_png));
  EXPECT_FALSE(reader::decode_image_and_extract_text("%%% not base64"));
  // A PNG signature followed by garbage fails in the codec, also a failure.
  std::string broken_png = "\x89PNG\r\n\x1a\n";
  broken_png += std::string(64, 'x');
  EXPECT_FALSE(reader::decode_image_and_extract_text(qv::base64_encode(std::string_view(broken_png))));
  // A PNG cut short after a 350 x 350 header.
  auto truncated = *qv::keyimage::encode_png(RgbaPicture(350, 350));
  truncated.resize(truncated.size() / 2);
  EXPECT_FALSE(reader::decode_image_and_extract_text(qv::base64_encode(truncated)));
  // A well-formed PNG of another size is simply not a key image.
  EXPECT_FALSE(reader::decode_image_and_extract_text(base64_of(RgbaPicture(500, 500))));
}

TEST(KeyImagePicture, BuiltInLogoChangesOnlyTheMiddleOffTheKeyRow) {
  const std::string text = container_text();
  const RgbaPicture plain = picture_of(*images::create_img(text, "h", "empty"));
  for (const char* logo : {"bitcoin", "ethereum", "cardano"}) {
    const auto painted = images::create_img(text, "h", logo, std::nullopt, std::nullopt, std::nullopt, 200, 10, 10);
    ASSERT_TRUE(painted) << logo;
    const RgbaPicture with_logo = picture_of(*painted);
    bool changed = false;
    for (std::uint32_t y = 0; y < 350; ++y) {
      for (std::uint32_t x = 0; x < 350; ++x) {
        const bool same = std::equal(plain.at(x, y), plain.at(x, y) + 4, with_logo.at(x, y));
        // The logo may touch columns and rows 159 to 190, a square of 32 pixels, except row 175.
        // That key row crosses the square and must keep its symbols, or the text would no longer
        // read back.
        const bool inside = x >= 159 && x <= 190 && y >= 159 && y <= 190 && y != 175;
        if (!inside) {
          ASSERT_TRUE(same) << logo << " " << x << "," << y;
        }
        // One differing pixel is enough, so a logo name that was silently ignored fails the test.
        changed |= !same;
      }
    }
    EXPECT_TRUE(changed) << logo;
    EXPECT_EQ(reader::decode_image_and_extract_text(*painted), text);
  }
}

TEST(KeyImagePicture, CallersLogoNeedsOpacityAndSize) {
  const std::string text = "abcd";
  const std::string logo = base64_of(RgbaPicture(64, 32));
  EXPECT_FALSE(images::create_img(text, "h", logo));
  EXPECT_FALSE(images::create_img(text, "h", ""));
  EXPECT_FALSE(images::create_img(text, "h", "none"));
  // Five of the six numbers are not enough: the last one, the height, is still absent.
  EXPECT_FALSE(images::create_img(text, "h", logo, 1, 2, 3, 128, 40));
  EXPECT_TRUE(images::create_img(text, "h", "empty"));
  EXPECT_TRUE(images::create_img(text, "h", "none", 1, 2, 3, 128, 40, 40));  // not a picture: no logo

  RgbaPicture red(64, 32);
  for (std::size_t i = 0; i < red.pixels.size(); i += 4) {
    red.pixels[i] = 255;
    red.pixels[i + 3] = 255;
  }
  const RgbaPicture plain = picture_of(*images::create_img(text, "h", "empty"));
  const RgbaPicture painted = picture_of(*images::create_img(text, "h", base64_of(red), 0, 0, 0, 255, 20, 20));
  // Scaled to 20 x 10, placed from the given 20 x 20 box: columns 165..184, rows 165..174.
  EXPECT_EQ(painted.at(165, 165)[0], 255);
  EXPECT_EQ(painted.at(165, 165)[1], 0);
  EXPECT_TRUE(std::equal(plain.at(165, 176), plain.at(165, 176) + 4, painted.at(165, 176)));
  EXPECT_TRUE(std::equal(plain.at(164, 165), plain.at(164, 165) + 4, painted.at(164, 165)));
  EXPECT_TRUE(std::equal(plain.at(185, 165), plain.at(185, 165) + 4, painted.at(185, 165)));
}

}  // namespace
