// Decimal reading of integers of every width.
//
// The rule every settings value, port and request field follows: an optional single sign
// ("+" for every type, "-" only for signed types) and then ASCII decimal digits, nothing
// else (no white space, no second sign). The failure texts are shown to the user after a
// caller's prefix, so their wording is fixed:
//   "cannot parse integer from empty string"   the text is empty
//   "invalid digit found in string"            any other character, a lone sign, "-" on an
//                                              unsigned type
//   "number too large to fit in target type"   the value is above the type's maximum
//   "number too small to fit in target type"   the value is below a signed type's minimum
// Digits are read from the left; the first digit that is not a digit, or the first step
// that leaves the type's range, decides the failure.
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <string_view>

#include "common/result.hpp"

namespace qv {

inline constexpr std::string_view kEmptyIntegerText = "cannot parse integer from empty string";
inline constexpr std::string_view kInvalidDigitText = "invalid digit found in string";
inline constexpr std::string_view kIntegerTooLargeText = "number too large to fit in target type";
inline constexpr std::string_view kIntegerTooSmallText = "number too small to fit in target type";

template <std::integral T>
  requires(!std::same_as<T, bool>)
Result<T> parse_decimal(std::string_view text) {
  if (text.empty()) return fail(std::string(kEmptyIntegerText));
  bool negative = false;
  if (text.front() == '+' || (std::is_signed_v<T> && text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
    if (text.empty()) return fail(std::string(kInvalidDigitText));
  }
  T value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return fail(std::string(kInvalidDigitText));
    const T digit = static_cast<T>(c - '0');
    if (negative) {
      if (value < (std::numeric_limits<T>::min() + digit) / 10) return fail(std::string(kIntegerTooSmallText));
      value = static_cast<T>(value * 10 - digit);
    } else {
      if (value > (std::numeric_limits<T>::max() - digit) / 10) return fail(std::string(kIntegerTooLargeText));
      value = static_cast<T>(value * 10 + digit);
    }
  }
  return value;
}

}  // namespace qv
