// Vanity addresses: a name of 1 to 20 ASCII letters, lowercase, right-aligned with spaces in
// a 20-character field, ".", and the network suffix. Their 22-byte form is the short
// address frame with the name field as body. The conversions themselves are `Wallet`
// functions (wallets/wallet.hpp); this header holds the entry for what a user types.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv {

// The canonical vanity text (name field, ".", lowercase suffix) of a typed name and suffix:
// white space around the whole text and around either part is dropped, the suffix may be in
// any case, the name must be 1 to 20 ASCII letters. Absent for anything else.
std::optional<std::string> canonical_vanity_address_input(std::string_view text);

}  // namespace qv
