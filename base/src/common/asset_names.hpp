// Asset identifiers (15-byte fields) and loan collateral names (21-byte fields).
//
// An asset identifier is 3 to 15 ASCII digits and lowercase letters, left-aligned and
// space-padded to 15 bytes. A collateral name is an asset identifier, optionally followed by
// "_" and an NFT series number of 1 to 5 digits that is not zero (written as typed, leading
// zeros kept), left-aligned and space-padded to 21 bytes; in a collateral field the base coin
// stands as its ticker in its own letters. Every composed record normalises its asset and
// collateral fields with these functions before it is hashed, and imports use the two
// canonical tests to refuse fields written any other way.
//
// The functions report unusable input only as an absent result (or false); callers word the
// messages. All are pure.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv {

inline constexpr std::size_t kAssetIdentifierSize = 15;
inline constexpr std::size_t kCollateralNameSize = 21;

// Keeps only the ASCII letters and digits (everything else is dropped without complaint),
// lowercases them, and pads 3 to 15 of them to 15 bytes; absent for fewer or more.
std::optional<std::string> padded_normalized_asset_identifier(std::string_view text);

// The strict entry for typed text: only ASCII letters, digits and the blanks space, tab, line
// feed, form feed and carriage return (not vertical tab) may occur; blanks are dropped, so
// two words become one identifier.
std::optional<std::string> padded_normalized_asset_input(std::string_view text);

// True when `text` is already exactly its own padded asset identifier.
bool is_canonical_padded_asset_identifier(std::string_view text);

// The collateral name of `text` after trimming: with a "_", the lowercased name, "_" and the
// series number as written (unpadded); without one, the padded asset identifier (15 bytes).
std::optional<std::string> loan_collateral_asset_name(std::string_view text);

// The collateral name of `text` padded to 21 bytes.
std::optional<std::string> padded_loan_collateral_input(std::string_view text);

// The base-coin ticker (in its own letters, padded to 21) when `text` names it ignoring ASCII
// case, otherwise padded_loan_collateral_input(text).
std::optional<std::string> padded_loan_collateral_input_or_base(std::string_view text, std::string_view base_ticker);

// True when `text` is a 21-byte field equal to its own padded_loan_collateral_input_or_base.
bool is_canonical_loan_collateral_or_base(std::string_view text, std::string_view base_ticker);

}  // namespace qv
