#include "common/utf8.hpp"

#include <gtest/gtest.h>

namespace qv {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

TEST(Utf8, Validation) {
  for (std::string_view valid : std::initializer_list<std::string_view>{"", "plain ascii", "caf\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80",
                                 "\xf4\x8f\xbf\xbf", "\xed\x9f\xbf", std::string_view("a\0b", 3)}) {
    EXPECT_TRUE(is_valid_utf8(valid)) << valid;
  }
  for (std::string_view invalid : std::initializer_list<std::string_view>{
           "\xff", "\x80", "\xc3",           // lone bytes, truncated pair
           "\xc0\xaf", "\xc1\xbf",           // overlong two-byte forms
           "\xe0\x80\xaf",                   // overlong three-byte form
           "\xed\xa0\x80",                   // surrogate U+D800
           "\xf4\x90\x80\x80",               // above U+10FFFF
           "\xf5\x80\x80\x80", "\xe2\x82",   // lead byte never valid, truncated triple
       }) {
    EXPECT_FALSE(is_valid_utf8(invalid)) << testing::PrintToString(invalid);
  }
  // ASCII is skipped eight bytes at a time: a fault at any offset of a long text still counts.
  for (std::size_t at = 0; at < 24; ++at) {
    for (const auto& [sequence, valid] : {std::pair{"\xff", false}, {"\xc3", false}, {"\xc3\xa9", true}}) {
      std::string text(24, 'a');
      text.replace(at, 1, sequence);
      EXPECT_EQ(is_valid_utf8(text), valid) << at << " " << testing::PrintToString(text);
    }
  }
  // The same across every word boundary, for sequences of each length and each kind of fault,
  // whole and cut off by the end of the text.
  const std::pair<std::string, bool> sequences[] = {
      {"\xC3\xA9", true},         {"\xE2\x82\xAC", true}, {"\xF0\x9F\x90\x89", true},
      {"\xC0\x80", false},        {"\xED\xA0\x80", false}, {"\xF4\x90\x80\x80", false},
      {"\xE2\x82", false},        {"\x80", false},          {"\xFF", false}};
  for (const auto& [sequence, valid] : sequences) {
    for (std::size_t before = 0; before < 20; ++before) {
      for (const std::size_t after : {0, 1, 7, 8, 13}) {
        const std::string text = std::string(before, 'a') + sequence + std::string(after, 'b');
        EXPECT_EQ(is_valid_utf8(text), valid) << before << " " << after << " " << testing::PrintToString(text);
        // Cut before the sequence's last byte: broken, unless nothing of it is left.
        EXPECT_EQ(is_valid_utf8(text.substr(0, before + sequence.size() - 1)), sequence.size() == 1)
            << before << " " << testing::PrintToString(sequence);
      }
    }
  }
  EXPECT_TRUE(is_valid_utf8(std::string_view()));
  const std::uint8_t bytes[] = {'o', 'k', 0xFF};
  EXPECT_FALSE(is_valid_utf8(std::span<const std::uint8_t>(bytes)));
  EXPECT_TRUE(is_valid_utf8(std::span<const std::uint8_t>(bytes, 2)));
}

TEST(Utf8, LossyDecodingReplacesEachMaximalSubpart) {
  const std::string r(kReplacement);
  const std::pair<std::string_view, std::string> cases[] = {
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"a\xffz", "a" + r + "z"},
      // An incomplete sequence is one replacement; the byte that broke it starts over.
      {"\xe2\x82z", r + "z"},
      {"\xe2\x82\xe2\x82\xac", r + "\xe2\x82\xac"},
      // Bytes that can never start or continue a sequence are replaced one by one.
      {"\xc0\xaf", r + r},
      {"\xed\xa0\x80", r + r + r},
      {"\xf4\x90\x80\x80", r + r + r + r},
      {"\xf0\x9f\x98", r},
      {"\x80\x80", r + r},
      {std::string_view("\0\xff", 2), std::string("\0", 1) + r},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(utf8_lossy(input), expected) << testing::PrintToString(input);
  }
}

TEST(Utf8, EncodesCodePoints) {
  std::string out;
  for (char32_t c : {U'A', U'\u00e9', U'\u20ac', U'\U0001F600'}) append_utf8(out, c);
  EXPECT_EQ(out, "A\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
  const auto decoded = decode_utf8_code_point("\xf0\x9f\x98\x80!");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->value, U'\U0001F600');
  EXPECT_EQ(decoded->length, 4u);
  EXPECT_FALSE(decode_utf8_code_point("\xf0\x9f"));
}

}  // namespace
}  // namespace qv
