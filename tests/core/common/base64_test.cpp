#include "common/base64.hpp"

#include <gtest/gtest.h>

namespace qv {
namespace {

std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(Base64, RoundTripsTheRfcVectors) {
  const std::pair<std::string_view, std::string_view> vectors[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(base64_encode(plain), encoded);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size());
    EXPECT_EQ(base64_encode_after("data:image/png;base64,", bytes), "data:image/png;base64," + std::string(encoded));
    const auto decoded = base64_decode(encoded);
    ASSERT_TRUE(decoded) << encoded;
    EXPECT_EQ(text_of(*decoded), plain);
  }
  const std::vector<std::uint8_t> high = {0xFB, 0xFF, 0xBF};
  EXPECT_EQ(base64_encode(high), "+/+/");
  EXPECT_EQ(base64_decode("+/+/"), high);
}

TEST(Base64, RefusesEveryNonCanonicalText) {
  for (std::string_view text : std::initializer_list<std::string_view>{
           "Zg",         // padding missing
           "Zg=",        // padding short
           "Zm9v=",      // length not a multiple of four
           "Zh==",       // unused bits of the last character are not zero
           "Zm9=",       // same with one padding character
           "Zg==Zg==",   // padding inside the text
           "Z===",       // too much padding
           "====",
           "Zm9v\n",     // white space
           " Zm9v",
           "Zm-v",       // URL-safe alphabet
           "Zm_v",
           "Zm9\xc3",    // non-ASCII byte
           "none=",
           "empty",
       }) {
    EXPECT_FALSE(base64_decode(text)) << text;
  }
  // Four letters are valid Base64 even when they read as a word.
  EXPECT_TRUE(base64_decode("none"));
}

// Long texts are read group by group without the padding rules, which apply to the last
// group only: a bad character or a "=" in any earlier group still fails the whole text.
TEST(Base64, LongTextsRoundTripAndFailAtAnyPosition) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t size = 0; size < 100; ++size) {
    const std::string text = base64_encode(bytes);
    ASSERT_EQ(base64_decode(text), bytes) << size;
    for (std::size_t at = 0; at + 4 < text.size(); ++at) {
      for (char bad : {'=', '-', '\0'}) {
        std::string broken = text;
        broken[at] = bad;
        ASSERT_FALSE(base64_decode(broken)) << size << " " << at << " " << int(bad);
      }
    }
    bytes.push_back(static_cast<std::uint8_t>(size * 151 + 7));
  }
}

}  // namespace
}  // namespace qv
