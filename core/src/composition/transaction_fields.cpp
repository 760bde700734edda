/*
 * Checks form texts and converts them to the values that records carry. Asset fields are compared
 * with the base coin or normalised, and fixed-width texts pass through one shared check and are
 * padded with spaces. The overloads that are not given a base coin fetch it with basecoin() first
 * and hand on its failure unchanged.
 */
#include "composition/transaction_fields.hpp"

#include "common/asset_names.hpp"
#include "common/decimal.hpp"
#include "common/text.hpp"
#include "config/base_coin.hpp"

namespace qv {

Result<std::uint64_t> parse_atomic_u64(std::string_view text, std::string_view label) {
  // The decimal reader takes exactly one optional '+' (a lone sign, "++5" and "-5" fail) and
  // refuses overflow, which is the whole rule once the text is trimmed.
  auto value = parse_decimal<std::uint64_t>(trim_white_space(text));
  // The reader's own error is dropped: a bad digit and an overflow give the same sentence.
  if (!value) return fail(std::string(label) + " must be an unsigned atomic value.");
  return *value;
}

Result<std::string> padded_coin_field(std::string_view text, std::string_view base_coin) {
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return fail(std::string("Transfer asset cannot be empty."));
  // Tested before normalising, so the base coin keeps its own spelling and padding. Both sides are
  // trimmed only for the comparison.
  if (equals_ignoring_ascii_case(trimmed, trim_white_space(base_coin))) return std::string(base_coin);
  auto padded = padded_normalized_asset_input(trimmed);
  if (!padded) return fail(std::string("Transfer asset must normalize to 3-15 alphanumeric characters."));
  return std::move(*padded);
}

Result<std::string> padded_coin_field(std::string_view text) {
  // Fetched before the text is looked at, so a load failure is reported even when the text is
  // empty.
  auto base = basecoin();
  if (!base) return fail(base.error());
  return padded_coin_field(text, *base);
}

Result<std::string> padded_token_ticker(std::string_view text) {
  // An empty text has no message of its own here, unlike in padded_coin_field.
  auto padded = padded_normalized_asset_input(trim_white_space(text));
  if (!padded) return fail(std::string("Token ticker must normalize to 3-15 alphanumeric characters."));
  return std::move(*padded);
}

bool is_base_coin_identifier(std::string_view padded_identifier, std::string_view base_coin) {
  // Trimming both sides makes the padding irrelevant, so fields of different widths can match.
  return equals_ignoring_ascii_case(trim_white_space(padded_identifier), trim_white_space(base_coin));
}

Status refuse_base_coin_identifier(std::string_view padded_identifier, std::string_view message) {
  auto base = basecoin();
  if (!base) return fail(base.error());
  // Success means only that the name is not the base coin; its form is not checked here.
  if (is_base_coin_identifier(padded_identifier, *base)) return fail(std::string(message));
  return {};
}

namespace {

// Expects text that is already trimmed. ASCII is checked first so that size() counts characters;
// with width 6, "text" gains two spaces, and a seven-character text is refused rather than cut.
Result<std::string> checked_fixed_field(std::string_view trimmed, std::size_t width, std::string_view label) {
  if (!is_ascii(trimmed)) return fail(std::string(label) + " must contain ASCII characters only.");
  if (trimmed.size() > width) {
    return fail(std::string(label) + " cannot exceed " + std::to_string(width) + " characters.");
  }
  return pad_right(trimmed, width);
}

}  // namespace

Result<std::string> padded_fixed_field(std::string_view text, std::size_t width, std::string_view label) {
  const std::string_view trimmed = trim_white_space(text);
  // This test is the only difference from the optional form, where a blank text reaches pad_right
  // and becomes all spaces.
  if (trimmed.empty()) return fail(std::string(label) + " cannot be empty.");
  return checked_fixed_field(trimmed, width, label);
}

Result<std::string> padded_optional_fixed_field(std::string_view text, std::size_t width, std::string_view label) {
  return checked_fixed_field(trim_white_space(text), width, label);
}

Result<std::string> padded_marketing_ad_type(std::string_view text) {
  const std::string word = ascii_lowercase(trim_white_space(text));
  // Both words already fill the six characters of the field, so only "text" needs padding.
  if (word == "banner" || word == "social") return word;
  if (word == "text") return std::string("text  ");
  return fail(std::string("Marketing ad type must be banner, social, or text."));
}

}  // namespace qv
