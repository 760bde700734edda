// The field checks of the transaction forms: each turns one text of a form into the exact
// value a ledger record carries (an amount, a 15-byte asset field, a fixed-width ASCII text,
// a marketing ad type) or into the one sentence the composing command answers.
//
// All of them trim Unicode white space first and report only the first problem found. They
// are pure: no state, no I/O; the base coin is passed in by the caller.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace qv {

// Width of the marketing ad-type field: "banner", "social", or "text" and two spaces.
inline constexpr std::size_t kMarketingAdTypeSize = 6;

// An unsigned 64-bit amount of atomic units in decimal: one optional leading '+', then ASCII
// digits (leading zeros allowed). Zero is a valid result. Every failure, overflow included,
// is "<label> must be an unsigned atomic value.".
Result<std::uint64_t> parse_atomic_u64(std::string_view text, std::string_view label);

// The asset field of a transfer or an offer: `base_coin` (the padded base-coin field) exactly
// as given when the trimmed text names the base ticker in any ASCII case, otherwise the
// normalised, padded asset identifier. "Transfer asset cannot be empty." or "Transfer asset
// must normalize to 3-15 alphanumeric characters.".
Result<std::string> padded_coin_field(std::string_view text, std::string_view base_coin);

// The same with the process's base coin; its load failure is the error.
Result<std::string> padded_coin_field(std::string_view text);

// The normalised, padded asset identifier of a new token or NFT name (the base coin is not
// recognised here). "Token ticker must normalize to 3-15 alphanumeric characters.".
Result<std::string> padded_token_ticker(std::string_view text);

// True when the padded identifier names the base coin of the padded `base_coin` field: both
// trimmed, same length, equal ignoring ASCII case.
bool is_base_coin_identifier(std::string_view padded_identifier, std::string_view base_coin);

// Refuses a new asset name that names the process's base coin, with `message` ("Base coin
// cannot be burned."); the base coin's load failure is the error. Callers run it after the
// signing parts, whose settings read makes sure the file the base coin comes from exists.
Status refuse_base_coin_identifier(std::string_view padded_identifier, std::string_view message);

// The trimmed text left-aligned and space-padded to `width`: "<label> cannot be empty.",
// "<label> must contain ASCII characters only.", "<label> cannot exceed <width> characters.".
// ASCII control characters are kept: they are part of what the user typed and every writer
// downstream escapes them.
Result<std::string> padded_fixed_field(std::string_view text, std::size_t width, std::string_view label);

// As padded_fixed_field, but an empty or blank text gives `width` spaces.
Result<std::string> padded_optional_fixed_field(std::string_view text, std::size_t width, std::string_view label);

// "banner", "social" or "text  " from the trimmed text in any ASCII case, else "Marketing ad
// type must be banner, social, or text.".
Result<std::string> padded_marketing_ad_type(std::string_view text);

}  // namespace qv
