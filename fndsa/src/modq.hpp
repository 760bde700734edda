// Arithmetic modulo q = 12289 in Z_q[x]/(x^512 + 1), with the number-theoretic transform.
//
// Values are kept in [0, q). The NTT evaluates a polynomial at the 512 primitive 1024-th
// roots of unity (bit-reversed order), so products and quotients are pointwise there.
#pragma once

#include <cstdint>

#include "common.hpp"

namespace fndsa::detail {

using PolyQ = std::array<std::uint16_t, kN>;

void ntt(std::uint16_t* a);
void inverse_ntt(std::uint16_t* a);

// The transforms and pointwise_mul (and NTRUSolve's small products) run on AVX2 when the
// processor has it, else on portable code; both give exactly the same values. The choice is
// made once per process; tests change it with use_vector_arithmetic, which returns the
// previous choice (false is always honoured, true only where AVX2 is available).
bool vector_arithmetic_available();
bool use_vector_arithmetic(bool enabled);
bool vector_arithmetic_chosen();

// The portable forms, whatever the choice.
void ntt_portable(std::uint16_t* a);
void inverse_ntt_portable(std::uint16_t* a);
void pointwise_mul_portable(std::uint16_t* out, const std::uint16_t* a, const std::uint16_t* b);

// Maps a signed coefficient into [0, q).
inline std::uint16_t to_modq(std::int32_t x) {
  std::int32_t r = x % static_cast<std::int32_t>(kQ);
  r += static_cast<std::int32_t>(kQ) & -static_cast<std::int32_t>(r < 0);
  return static_cast<std::uint16_t>(r);
}
// Maps [0, q) onto the centred range [-(q-1)/2, (q-1)/2].
inline std::int32_t centred(std::uint16_t x) {
  std::int32_t v = x;
  return v - (static_cast<std::int32_t>(kQ) & -static_cast<std::int32_t>(v > static_cast<std::int32_t>(kQ / 2)));
}

// out = a * b pointwise (both in NTT form).
void pointwise_mul(std::uint16_t* out, const std::uint16_t* a, const std::uint16_t* b);

// Replaces every value of `a` (NTT form) by its inverse. False, with `a` unspecified, when
// some value is zero, i.e. the polynomial is not invertible.
bool pointwise_invert(std::uint16_t* a);

// h = g / f mod q from small coefficients; false when f is not invertible. On success also
// leaves NTT(f)^-1 in `f_inverse_ntt` when it is given.
bool divide_small(std::uint16_t* h, const std::int8_t* g, const std::int8_t* f, std::uint16_t* f_inverse_ntt = nullptr);

}  // namespace fndsa::detail
