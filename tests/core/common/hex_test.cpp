/*
 * Hex encoding and decoding are tested in both directions, along with the exact wording of each
 * decoding error. The encoder writes lowercase while the decoder takes either case. The fixed-size
 * decoder also demands an exact byte count.
 */
#include "common/hex.hpp"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(Hex, EncodesLowercaseAndDecodesEitherCase) {
  const std::vector<std::uint8_t> bytes = {0x00, 0x01, 0xAB, 0xCD, 0xEF, 0xFF};
  EXPECT_EQ(hex_encode(bytes), "0001abcdefff");
  EXPECT_EQ(hex_decode("0001abcdefff").value(), bytes);
  EXPECT_EQ(hex_decode("0001ABCDEFFF").value(), bytes);
  EXPECT_EQ(hex_decode("0001AbCdEfFf").value(), bytes);
  // The literal is split because "\x7fA" would be read as a single escape.
  EXPECT_EQ(hex_encode(std::string_view("\x7f" "A", 2)), "7f41");
  EXPECT_TRUE(hex_decode("").value().empty());
}

TEST(Hex, DecoderComplaints) {
  struct Case {
    std::string_view text;
    std::string_view error;
  };
  // Positions count characters, not byte pairs: after twenty good digits the g is at 20. The
  // offending byte is shown escaped or as UTF-8, so 0xE9 becomes U+00E9, written c3 a9.
  const Case cases[] = {
      {"abc", "Odd number of digits"},
      // The length is judged before any character.
      {"xyz", "Odd number of digits"},
      {"0g", "Invalid character 'g' at position 1"},
      {"g0", "Invalid character 'g' at position 0"},
      {"00112233445566778899g0", "Invalid character 'g' at position 20"},
      {"00 1", "Invalid character ' ' at position 2"},
      {"0x10", "Invalid character 'x' at position 1"},
      {"'0", "Invalid character '\\'' at position 0"},
      {"\\0", "Invalid character '\\\\' at position 0"},
      {"0\n", "Invalid character '\\n' at position 1"},
      {"0\t", "Invalid character '\\t' at position 1"},
      {std::string_view("0\0", 2), "Invalid character '\\0' at position 1"},
      {"0\x7f", "Invalid character '\\u{7f}' at position 1"},
      {"0\x01", "Invalid character '\\u{1}' at position 1"},
      // A byte above 0x7F is shown as the Latin-1 character it would be.
      {"0\xe9", "Invalid character '\xc3\xa9' at position 1"},
      {"\xc3\xa9", "Invalid character '\xc3\x83' at position 0"},
  };
  for (const auto& c : cases) {
    const auto result = hex_decode(c.text);
    ASSERT_FALSE(result) << c.text;
    EXPECT_EQ(result.error(), c.error);
  }
}

TEST(Hex, FixedSizeDecoding) {
  // The extra parentheses keep the commas of the array type and its braces from splitting the
  // macro's arguments.
  EXPECT_EQ(hex_decode_array<2>("0aFF"), (std::array<std::uint8_t, 2>{0x0A, 0xFF}));
  EXPECT_FALSE(hex_decode_array<2>("0aF"));
  // Valid hex of three bytes is still refused for a two-byte array.
  EXPECT_FALSE(hex_decode_array<2>("0aFF00"));
  EXPECT_FALSE(hex_decode_array<2>("0aFG"));
}

}  // namespace
}  // namespace qv
