// Twiddle factors of the NTT modulo q, shared by the portable and the AVX2 transforms.
#pragma once

#include <cstdint>

#include "common.hpp"

// The AVX2 transforms exist on x86-64 (chosen at run time: see use_vector_arithmetic).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define FNDSA_AVX2_PATH 1
#else
#define FNDSA_AVX2_PATH 0
#endif

namespace fndsa::detail {

constexpr std::uint32_t mul_mod(std::uint32_t a, std::uint32_t b) { return (a * b) % kQ; }

constexpr std::uint32_t pow_mod(std::uint32_t base, std::uint32_t exponent) {
  std::uint32_t result = 1;
  while (exponent) {
    if (exponent & 1) result = mul_mod(result, base);
    base = mul_mod(base, base);
    exponent >>= 1;
  }
  return result;
}

constexpr std::uint32_t bit_reverse9(std::uint32_t x) {
  std::uint32_t r = 0;
  for (int i = 0; i < 9; ++i) r |= ((x >> i) & 1u) << (8 - i);
  return r;
}

// The smallest psi with psi^512 = -1: a primitive 1024-th root of unity.
constexpr std::uint32_t find_psi() {
  for (std::uint32_t x = 2; x < kQ; ++x) {
    if (pow_mod(x, 512) == kQ - 1) return x;
  }
  return 0;
}

struct NttTables {
  std::uint16_t zeta[kN];          // psi^brv(k)
  std::uint16_t zeta_inverse[kN];  // psi^-brv(k)
  std::uint16_t n_inverse;         // 512^-1
};

constexpr NttTables make_ntt_tables() {
  NttTables t{};
  const std::uint32_t psi = find_psi();
  const std::uint32_t psi_inverse = pow_mod(psi, kQ - 2);
  for (std::uint32_t k = 0; k < kN; ++k) {
    t.zeta[k] = static_cast<std::uint16_t>(pow_mod(psi, bit_reverse9(k)));
    t.zeta_inverse[k] = static_cast<std::uint16_t>(pow_mod(psi_inverse, bit_reverse9(k)));
  }
  t.n_inverse = static_cast<std::uint16_t>(pow_mod(kN, kQ - 2));
  return t;
}

inline constexpr NttTables kNttTables = make_ntt_tables();
static_assert(pow_mod(find_psi(), 1024) == 1 && pow_mod(find_psi(), 512) == kQ - 1);

// The AVX2 forms of the transforms in modq.hpp (same contracts, same values). Defined only
// on x86-64; call them only where the processor has AVX2.
namespace avx2 {
void ntt(std::uint16_t* a);
void inverse_ntt(std::uint16_t* a);
void pointwise_mul(std::uint16_t* out, const std::uint16_t* a, const std::uint16_t* b);
}  // namespace avx2

}  // namespace fndsa::detail
