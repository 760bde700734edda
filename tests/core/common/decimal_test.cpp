/*
 * These tests pin strict decimal parsing for integers of each width, signed and unsigned.
 * Successes run up to the exact limits of a type, and failures go through expect_error, which
 * compares the message. Which message appears depends on reading from left to right, so inputs
 * with two faults are included.
 */
#include "common/decimal.hpp"

#include <gtest/gtest.h>

namespace qv {
namespace {

// T must be named at the call, since the text does not reveal it. The failed assertion's message
// may dereference the result because it is built only when a value is present.
template <typename T>
void expect_error(std::string_view text, std::string_view error) {
  const auto result = parse_decimal<T>(text);
  ASSERT_FALSE(result) << text << " read as " << testing::PrintToString(*result);
  EXPECT_EQ(result.error(), error) << text;
}

TEST(Decimal, ReadsEveryWidthToItsLimits) {
  EXPECT_EQ(parse_decimal<std::uint8_t>("255").value(), 255);
  EXPECT_EQ(parse_decimal<std::uint16_t>("+65535").value(), 65535);
  EXPECT_EQ(parse_decimal<std::uint16_t>("007").value(), 7);
  EXPECT_EQ(parse_decimal<std::uint32_t>("4294967295").value(), 4294967295u);
  EXPECT_EQ(parse_decimal<std::uint64_t>("18446744073709551615").value(), 18446744073709551615ull);
  EXPECT_EQ(parse_decimal<std::uint64_t>("0").value(), 0u);
  EXPECT_EQ(parse_decimal<std::int8_t>("-128").value(), -128);
  EXPECT_EQ(parse_decimal<std::int8_t>("+127").value(), 127);
  // The minimum has no positive counterpart in its type, so building the magnitude first and
  // negating it afterwards would overflow.
  EXPECT_EQ(parse_decimal<std::int32_t>("-2147483648").value(), INT32_MIN);
  EXPECT_EQ(parse_decimal<std::int64_t>("-9223372036854775808").value(), INT64_MIN);
  EXPECT_EQ(parse_decimal<std::int64_t>("9223372036854775807").value(), INT64_MAX);
  EXPECT_EQ(parse_decimal<std::int64_t>("-0").value(), 0);
}

TEST(Decimal, FailureTexts) {
  constexpr std::string_view empty = "cannot parse integer from empty string";
  constexpr std::string_view digit = "invalid digit found in string";
  constexpr std::string_view large = "number too large to fit in target type";
  constexpr std::string_view small = "number too small to fit in target type";
  expect_error<std::uint16_t>("", empty);
  expect_error<std::int64_t>("", empty);
  // For an unsigned type a minus counts as a bad digit, even in "-0", which signed types accept as
  // 0.
  for (std::string_view text : std::initializer_list<std::string_view>{"+", "-", "-1", "-0", "++5", "+-5", " 5", "5 ", "1_000", "0x10", "four", "5\xc2\xa0"}) {
    expect_error<std::uint16_t>(text, digit);
  }
  expect_error<std::int32_t>("-", digit);
  expect_error<std::int32_t>("--1", digit);
  expect_error<std::uint16_t>("65536", large);
  // 65536 goes over when its last digit is added to 65530; 99999 already does when 9999 is
  // multiplied by ten.
  expect_error<std::uint16_t>("99999", large);
  expect_error<std::uint8_t>("256", large);
  expect_error<std::uint64_t>("18446744073709551616", large);
  expect_error<std::int8_t>("128", large);
  expect_error<std::int8_t>("-129", small);
  expect_error<std::int64_t>("-9223372036854775809", small);
  // Read from the left: the first bad step decides.
  expect_error<std::uint16_t>("6553x", digit);
  // The fifth 9 overflows before the x is read, whereas 6553 above still fits and the x is
  // reached.
  expect_error<std::uint16_t>("99999x", large);
  expect_error<std::uint8_t>("25x9", digit);
}

}  // namespace
}  // namespace qv
