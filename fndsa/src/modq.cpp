// NTT modulo q = 12289 for degree 512.
//
// The forward transform is the iterative Cooley-Tukey form for x^512 + 1: level by level,
// a block modulo x^2m - r is split into x^m - s and x^m + s with s^2 = r, giving the values
// a[j] = f(psi^(2 brv(j) + 1)) where psi is a primitive 1024-th root and brv reverses 9 bits.
// The inverse undoes the butterflies and divides by 512. Reductions use the compiler's
// division by a constant, which is branch-free.
#include "modq.hpp"

#include <algorithm>
#include <atomic>

#include "ntt_tables.hpp"

namespace fndsa::detail {
namespace {

// a + b and a - b for a, b in [0, q), by a masked conditional subtraction.
inline std::uint32_t add_mod(std::uint32_t a, std::uint32_t b) {
  const std::uint32_t r = a + b - kQ;
  return r + (kQ & (0u - (r >> 31)));
}
inline std::uint32_t sub_mod(std::uint32_t a, std::uint32_t b) {
  const std::uint32_t r = a - b;
  return r + (kQ & (0u - (r >> 31)));
}

constexpr const NttTables& kTables = kNttTables;

bool processor_has_avx2() {
#if FNDSA_AVX2_PATH
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

std::atomic<bool>& vector_path() {
  static std::atomic<bool> enabled{processor_has_avx2()};
  return enabled;
}

bool vectorised() { return vector_path().load(std::memory_order_relaxed); }

}  // namespace

void ntt_portable(std::uint16_t* a) {
  std::size_t k = 1;
  for (std::size_t len = kN / 2; len >= 1; len >>= 1) {
    for (std::size_t start = 0; start < kN; start += 2 * len) {
      const std::uint32_t zeta = kTables.zeta[k++];
      for (std::size_t j = start; j < start + len; ++j) {
        const std::uint32_t t = (zeta * a[j + len]) % kQ;
        const std::uint32_t x = a[j];
        a[j + len] = static_cast<std::uint16_t>(sub_mod(x, t));
        a[j] = static_cast<std::uint16_t>(add_mod(x, t));
      }
    }
  }
}

void inverse_ntt_portable(std::uint16_t* a) {
  for (std::size_t len = 1; len < kN; len <<= 1) {
    const std::size_t blocks = kN / (2 * len);
    for (std::size_t b = 0; b < blocks; ++b) {
      const std::uint32_t zeta_inverse = kTables.zeta_inverse[blocks + b];
      const std::size_t start = b * 2 * len;
      for (std::size_t j = start; j < start + len; ++j) {
        const std::uint32_t x = a[j];
        const std::uint32_t y = a[j + len];
        a[j] = static_cast<std::uint16_t>(add_mod(x, y));
        a[j + len] = static_cast<std::uint16_t>((sub_mod(x, y) * zeta_inverse) % kQ);
      }
    }
  }
  for (std::size_t j = 0; j < kN; ++j) a[j] = static_cast<std::uint16_t>((a[j] * static_cast<std::uint32_t>(kTables.n_inverse)) % kQ);
}

void pointwise_mul_portable(std::uint16_t* out, const std::uint16_t* a, const std::uint16_t* b) {
  for (std::size_t j = 0; j < kN; ++j) out[j] = static_cast<std::uint16_t>((static_cast<std::uint32_t>(a[j]) * b[j]) % kQ);
}

bool vector_arithmetic_available() { return processor_has_avx2(); }

bool use_vector_arithmetic(bool enabled) {
  return vector_path().exchange(enabled && processor_has_avx2(), std::memory_order_relaxed);
}

bool vector_arithmetic_chosen() { return vectorised(); }

void ntt(std::uint16_t* a) {
#if FNDSA_AVX2_PATH
  if (vectorised()) return avx2::ntt(a);
#endif
  ntt_portable(a);
}

void inverse_ntt(std::uint16_t* a) {
#if FNDSA_AVX2_PATH
  if (vectorised()) return avx2::inverse_ntt(a);
#endif
  inverse_ntt_portable(a);
}

void pointwise_mul(std::uint16_t* out, const std::uint16_t* a, const std::uint16_t* b) {
#if FNDSA_AVX2_PATH
  if (vectorised()) return avx2::pointwise_mul(out, a, b);
#endif
  pointwise_mul_portable(out, a, b);
}

bool pointwise_invert(std::uint16_t* a) {
  // Batch inversion: one exponentiation for all 512 values. Without zeros the sequence of
  // operations does not depend on the values.
  std::uint32_t zero = 0;
  std::uint16_t prefix[kN];
  std::uint32_t running = 1;
  for (std::size_t j = 0; j < kN; ++j) {
    zero |= static_cast<std::uint32_t>(a[j] == 0);
    prefix[j] = static_cast<std::uint16_t>(running);
    running = mul_mod(running, a[j]);
  }
  if (zero) {
    wipe(prefix, sizeof prefix);
    return false;
  }
  std::uint32_t inverse = pow_mod(running, kQ - 2);
  for (std::size_t j = kN; j-- > 0;) {
    const std::uint32_t value = a[j];
    a[j] = static_cast<std::uint16_t>(mul_mod(inverse, prefix[j]));
    inverse = mul_mod(inverse, value);
  }
  wipe(prefix, sizeof prefix);
  return true;
}

bool divide_small(std::uint16_t* h, const std::int8_t* g, const std::int8_t* f, std::uint16_t* f_inverse_ntt) {
  SecretArray<std::uint16_t, kN> fq;
  for (std::size_t j = 0; j < kN; ++j) {
    fq[j] = to_modq(f[j]);
    h[j] = to_modq(g[j]);
  }
  ntt(fq.data());
  if (!pointwise_invert(fq.data())) return false;
  ntt(h);
  pointwise_mul(h, h, fq.data());
  inverse_ntt(h);
  if (f_inverse_ntt) std::copy(fq.begin(), fq.end(), f_inverse_ntt);
  return true;
}

}  // namespace fndsa::detail
