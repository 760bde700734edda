// Pieces of verification that signing reuses to check its own output.
#pragma once

#include <cstdint>

#include "common.hpp"

namespace fndsa::detail {

// ||s1||^2 + ||s2||^2 for s1 = c - s2 h mod q in the centred range; h in NTT form.
std::uint64_t squared_norm_with(const std::int16_t* s2, const std::uint16_t* c, const std::uint16_t* h_ntt);

}  // namespace fndsa::detail
