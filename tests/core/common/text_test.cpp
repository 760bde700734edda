#include "common/text.hpp"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(Text, TrimsUnicodeWhiteSpaceOnly) {
  const std::pair<std::string_view, std::string_view> both[] = {
      {"  word  ", "word"},
      {"\t\n\v\f\r word \r\n", "word"},
      {"\xc2\xa0word\xc2\xa0", "word"},                 // no-break space
      {"\xe3\x80\x80word\xe2\x80\xa8", "word"},         // ideographic space, line separator
      {"\xc2\x85word\xe2\x80\xaf\xe2\x81\x9f", "word"},  // next line, narrow no-break, math space
      {"\xe1\x9a\x80word\xe2\x80\x8a", "word"},          // ogham space mark, hair space
      {"inner  space", "inner  space"},
      // Not White_Space: zero-width space, byte-order mark, zero byte.
      {"\xe2\x80\x8bword", "\xe2\x80\x8bword"},
      {"\xef\xbb\xbfword", "\xef\xbb\xbfword"},
      {std::string_view("word\0", 5), std::string_view("word\0", 5)},
      // An invalid byte is content, also at the end.
      {" \xff ", "\xff"},
      {"   ", ""},
      {"", ""},
  };
  for (const auto& [input, expected] : both) {
    EXPECT_EQ(trim_white_space(input), expected) << testing::PrintToString(input);
  }
  EXPECT_EQ(trim_leading_white_space(" \xc2\xa0 a b "), "a b ");
  EXPECT_EQ(trim_trailing_white_space(" a b \xe3\x80\x80"), " a b");
}

TEST(Text, AsciiCaseRules) {
  EXPECT_EQ(ascii_lowercase("VQZT Caf\xc3\x89"), "vqzt caf\xc3\x89");
  EXPECT_EQ(ascii_uppercase("vqzt-1"), "VQZT-1");
  EXPECT_TRUE(equals_ignoring_ascii_case("vQzT", "VQZT"));
  EXPECT_FALSE(equals_ignoring_ascii_case("VQZT ", "VQZT"));
  EXPECT_FALSE(equals_ignoring_ascii_case("\xc3\xa9", "\xc3\x89"));
  EXPECT_TRUE(is_ascii("plain\x7f"));
  EXPECT_FALSE(is_ascii("caf\xc3\xa9"));
  EXPECT_EQ(pad_right("abc", 6), "abc   ");
  EXPECT_EQ(pad_right("abcdef", 3), "abcdef");
}

// Trailing ASCII is judged from the back; what lies before it still by whole code points.
TEST(TrimWhiteSpace, TrailingAsciiAfterWideWhiteSpaceAndInvalidBytes) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\xC2\xA0 \t\r\n", "a"},
      {"a\xE3\x80\x80 x ", "a\xE3\x80\x80 x"},
      {"a\xE2\x80 \n", "a\xE2\x80"},  // a cut-short sequence is content
      {"\xE2\x80\x80\xE2\x80\x80  ", ""},
      {"\x85 ", "\x85"},  // a lone continuation byte is content, not U+0085
  };
  for (const auto& [text, trimmed] : cases) EXPECT_EQ(trim_trailing_white_space(text), trimmed);
}

}  // namespace
}  // namespace qv
