// Vanity names as the wallet's forms take them, and vanity addresses as the page shows them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace qv {

// The padded vanity address of `name` on the network of `short_address`: the trimmed name
// (1 to 20 ASCII letters) in small letters, right-aligned with spaces in 20 characters, '.',
// and the network's suffix.
Result<std::string> vanity_address_for_wallet(std::string_view name, std::string_view short_address);

// "alice.vqzt" for "               alice.vqzt": the name without its leading white space, '.',
// and the suffix unchanged; nothing without a '.' or with an empty name.
std::optional<std::string> display_vanity_address(std::string_view vanity_address);

}  // namespace qv
