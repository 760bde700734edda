// Completing (f, g) to a basis: F, G with f G - g F = q over Z[x]/(x^512 + 1).
#pragma once

#include <cstdint>
#include <functional>

namespace fndsa::detail {

// True with F and G filled when a solution with every coefficient in [-127, 127] is found.
// Fails when the resultants of f and g are not coprime or the reduced solution is too big,
// and gives up early (false) as soon as `stop` returns true, when it is given.
bool ntru_solve(const std::int8_t* f, const std::int8_t* g, std::int8_t* F, std::int8_t* G,
                const std::function<bool()>& stop = {});

}  // namespace fndsa::detail
