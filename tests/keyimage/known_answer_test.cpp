// A key image made from a fixed private key text, wallet key and IV must paint exactly the
// pixels of the checked-in picture: stored wallet files depend on every one of them.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <fstream>
#include <iterator>

#include "codec/picture.hpp"
#include "common/base64.hpp"
#include "common/hex.hpp"
#include "decryption/images.hpp"
#include "decryption/text.hpp"
#include "encryption/images.hpp"
#include "encryption/text.hpp"

namespace {

constexpr char kWalletKey[] = "known answer wallet key";

std::string fixed_private_key_text() {
  std::vector<std::uint8_t> bytes(1281);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
  return qv::hex_encode(bytes);
}

std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(KeyImageKnownAnswer, PaintsTheCheckedInPixels) {
  const std::array<std::uint8_t, 10> seed = {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe, 0x01, 0x23};
  const auto container = qv::encryption::text::encrypts_with_iv_seed(fixed_private_key_text(), kWalletKey, seed);
  ASSERT_TRUE(container);
  ASSERT_EQ(container->size(), 3500u);
  const auto painted = qv::encryption::images::create_img(*container, "h", "empty", 120, 234, 100);
  ASSERT_TRUE(painted);
  const auto picture = qv::keyimage::decode_png(*qv::base64_decode(*painted));
  ASSERT_TRUE(picture);

  const auto expected_file = read_file(std::string(QV_TEST_DATA_DIR) + "/keyimage/known_answer.png");
  ASSERT_FALSE(expected_file.empty());
  const auto expected = qv::keyimage::decode_png(expected_file);
  ASSERT_TRUE(expected);
  ASSERT_EQ(picture->width, expected->width);
  ASSERT_EQ(picture->height, expected->height);
  EXPECT_TRUE(picture->pixels == expected->pixels);
  // Earlier versions read key images with libpng alone; it reads the new file to the same pixels.
  const auto by_libpng = qv::keyimage::detail::decode_png_with_libpng(*qv::base64_decode(*painted));
  ASSERT_TRUE(by_libpng);
  EXPECT_TRUE(by_libpng->pixels == expected->pixels);

  // The digest pins the pixels independently of the PNG decoder.
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(picture->pixels.data(), picture->pixels.size(), digest);
  EXPECT_EQ(qv::hex_encode(std::span<const std::uint8_t>(digest, sizeof digest)),
            "29b552cbdcd2e920e2d472e90e15b92026b80c566577faf9840afc95fcf0f7bc");

  // The checked-in picture reads back and decrypts to the key text.
  const auto carried = qv::decryption::images::decode_image_and_extract_text(qv::base64_encode(expected_file));
  ASSERT_TRUE(carried);
  EXPECT_EQ(*carried, *container);
  EXPECT_EQ(qv::decryption::text::decrypts(*carried, kWalletKey)->view(), fixed_private_key_text());
}

}  // namespace
