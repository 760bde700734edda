// BASECOIN: the base coin's ticker as the asset fields carry it, "VQZT" padded with spaces to
// 15 characters.
//
// It is derived once, on first use, from the network record (which needs the core settings
// to load) and then stays fixed for the life of the process. A failed derivation stores
// nothing, so the next use tries again.
#pragma once

#include <string_view>

#include "common/result.hpp"

namespace qv {

// The shared text, or "Failed to load settings: <error>" while it cannot be derived.
Result<std::string_view> basecoin();

}  // namespace qv
