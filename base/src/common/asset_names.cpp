/*
 * Turns typed or imported asset and collateral names into one fixed-width spelling. The collateral
 * functions build on each other: the base ticker is tried first, then a name with a series number,
 * then a plain asset identifier. The canonical tests run the same normalisers and compare the
 * result with the input, so a change to a normaliser also changes which fields are accepted.
 */
#include "common/asset_names.hpp"

#include <algorithm>

#include "common/text.hpp"

namespace qv {
namespace {

constexpr std::size_t kMinimumAssetLength = 3;
constexpr std::size_t kMaximumSeriesDigits = 5;

// The blanks a typed asset name may contain; a vertical tab is not among them.
constexpr bool is_asset_input_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

}  // namespace

std::optional<std::string> padded_normalized_asset_identifier(std::string_view text) {
  std::string kept;
  for (const char c : text) {
    if (is_ascii_alphanumeric(c)) kept.push_back(ascii_to_lower(c));
  }
  // Length counts kept characters: "Ab-1" gives "ab1" plus 12 spaces, while "a b" keeps two and is
  // refused.
  if (kept.size() < kMinimumAssetLength || kept.size() > kAssetIdentifierSize) return std::nullopt;
  return pad_right(kept, kAssetIdentifierSize);
}

std::optional<std::string> padded_normalized_asset_input(std::string_view text) {
  // Empty text passes this test and is refused by the minimum length afterwards.
  const bool allowed =
      std::all_of(text.begin(), text.end(), [](char c) { return is_ascii_alphanumeric(c) || is_asset_input_blank(c); });
  if (!allowed) return std::nullopt;
  return padded_normalized_asset_identifier(text);
}

bool is_canonical_padded_asset_identifier(std::string_view text) {
  const auto padded = padded_normalized_asset_identifier(text);
  return padded && *padded == text;
}

std::optional<std::string> loan_collateral_asset_name(std::string_view text) {
  text = trim_white_space(text);
  // Splitting at the last underscore leaves an earlier one in the name, where the letter test
  // refuses it: "a_bc_1" fails. Without an underscore, punctuation is dropped instead, so "ab-cd"
  // becomes "abcd" but "ab-cd_1" is refused.
  const std::size_t underscore = text.rfind('_');
  if (underscore == std::string_view::npos) return padded_normalized_asset_identifier(text);
  const std::string_view name = text.substr(0, underscore);
  const std::string_view number = text.substr(underscore + 1);
  if (number.empty() || number.size() > kMaximumSeriesDigits) return std::nullopt;
  if (name.size() < kMinimumAssetLength || name.size() > kAssetIdentifierSize) return std::nullopt;
  if (!std::all_of(name.begin(), name.end(), is_ascii_alphanumeric)) return std::nullopt;
  if (!std::all_of(number.begin(), number.end(), is_ascii_digit)) return std::nullopt;
  if (std::all_of(number.begin(), number.end(), [](char c) { return c == '0'; })) return std::nullopt;
  return ascii_lowercase(name) + "_" + std::string(number);
}

std::optional<std::string> padded_loan_collateral_input(std::string_view text) {
  const auto name = loan_collateral_asset_name(text);
  if (!name) return std::nullopt;
  // A plain identifier arrives padded to 15 and is stripped before padding to 21. The longest
  // series name, 15 + 1 + 5 = 21, just fits.
  const std::string_view remainder = trim_trailing_white_space(*name);
  if (remainder.size() > kCollateralNameSize) return std::nullopt;
  return pad_right(remainder, kCollateralNameSize);
}

std::optional<std::string> padded_loan_collateral_input_or_base(std::string_view text, std::string_view base_ticker) {
  const std::string_view trimmed_base = trim_white_space(base_ticker);
  // Tested first, since the ordinary path would lowercase the ticker.
  if (equals_ignoring_ascii_case(trim_white_space(text), trimmed_base)) {
    return pad_right(trimmed_base, kCollateralNameSize);
  }
  return padded_loan_collateral_input(text);
}

bool is_canonical_loan_collateral_or_base(std::string_view text, std::string_view base_ticker) {
  if (text.size() != kCollateralNameSize) return false;
  const auto canonical = padded_loan_collateral_input_or_base(text, base_ticker);
  return canonical && *canonical == text;
}

}  // namespace qv
