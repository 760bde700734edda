// NTRUSolve with multi-precision integers (GMP).
//
// Going down, f and g are replaced by their field norms N(f)(x^2) = f(x) f(-x) (degree
// halves, coefficient size about doubles) until degree 1, where they are the resultants of
// f and g with x^n + 1. There the extended Euclidean algorithm gives u f + v g = 1, so
// (F, G) = (-q v, q u) solves f G - g F = q. Going up, (F', G') of the half degree lift to
// F = F'(x^2) g(-x), G = G'(x^2) f(-x), which keeps f G - g F = N(f) G' - N(g) F' = q, and
// Babai's size reduction subtracts k (f, g) with k = round((F f* + G g*) / (f f* + g g*)),
// computed in floating point on the top 53 bits of the operands and applied exactly, which
// also keeps the equation. Products use native integers while the values are small enough
// that no sum can overflow, and GMP beyond.
//
// GMP's allocations are routed through functions that wipe every block before it is freed
// or moved, since these integers are secret; floating-point temporaries are wiped too.
#include "ntru_solve.hpp"

#include <gmp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "common.hpp"
#include "fft.hpp"

namespace fndsa::detail {
namespace {

void* (*gmp_default_alloc)(std::size_t) = nullptr;
void* (*gmp_default_realloc)(void*, std::size_t, std::size_t) = nullptr;
void (*gmp_default_free)(void*, std::size_t) = nullptr;

void* wiping_realloc(void* old_block, std::size_t old_size, std::size_t new_size) {
  void* fresh = gmp_default_alloc(new_size);
  std::memcpy(fresh, old_block, std::min(old_size, new_size));
  wipe(old_block, old_size);
  gmp_default_free(old_block, old_size);
  return fresh;
}

void wiping_free(void* block, std::size_t size) {
  wipe(block, size);
  gmp_default_free(block, size);
}

void install_wiping_allocator() {
  static std::once_flag once;
  std::call_once(once, [] {
    mp_get_memory_functions(&gmp_default_alloc, &gmp_default_realloc, &gmp_default_free);
    mp_set_memory_functions(gmp_default_alloc, wiping_realloc, wiping_free);
  });
}

// A polynomial with multi-precision coefficients.
class BigPoly {
 public:
  explicit BigPoly(std::size_t size) : c_(size) {
    for (auto& x : c_) mpz_init(&x);
  }
  ~BigPoly() {
    for (auto& x : c_) mpz_clear(&x);
  }
  BigPoly(const BigPoly&) = delete;
  BigPoly& operator=(const BigPoly&) = delete;

  std::size_t size() const { return c_.size(); }
  mpz_ptr operator[](std::size_t i) { return &c_[i]; }
  mpz_srcptr operator[](std::size_t i) const { return &c_[i]; }

 private:
  std::vector<__mpz_struct> c_;
};

unsigned log2_size(std::size_t n) {
  unsigned r = 0;
  while ((std::size_t{1} << r) < n) ++r;
  return r;
}

// Largest bit length of a coefficient's magnitude (at least 1).
std::size_t max_bits(const BigPoly& a) {
  std::size_t bits = 1;
  for (std::size_t i = 0; i < a.size(); ++i) bits = std::max(bits, mpz_sizeinbase(a[i], 2));
  return bits;
}

void set_int128(mpz_ptr z, __int128 v) {
  if (v >= INT64_MIN && v <= INT64_MAX) {
    mpz_set_si(z, static_cast<long>(v));
    return;
  }
  const bool negative = v < 0;
  const unsigned __int128 u = negative ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
  mpz_set_ui(z, static_cast<unsigned long>(u >> 64));
  mpz_mul_2exp(z, z, 64);
  mpz_add_ui(z, z, static_cast<unsigned long>(u));
  if (negative) mpz_neg(z, z);
}

// Negacyclic product with native integers; Acc must hold every partial sum.
template <typename Acc>
void mul_native(const BigPoly& a, const BigPoly& b, BigPoly& out) {
  const std::size_t m = a.size();
  SecretBuffer<std::int64_t> x(m), y(m);
  SecretBuffer<Acc> acc(2 * m);
  for (std::size_t i = 0; i < m; ++i) {
    x[i] = mpz_get_si(a[i]);
    y[i] = mpz_get_si(b[i]);
  }
  for (std::size_t i = 0; i < 2 * m; ++i) acc[i] = 0;
  for (std::size_t i = 0; i < m; ++i) {
    const Acc xi = x[i];
    Acc* row = acc.data() + i;
    for (std::size_t j = 0; j < m; ++j) row[j] += xi * static_cast<Acc>(y[j]);
  }
  for (std::size_t k = 0; k < m; ++k) set_int128(out[k], static_cast<__int128>(acc[k]) - static_cast<__int128>(acc[k + m]));
}

// out = a b mod (x^m + 1); out must not alias a or b.
void mul(const BigPoly& a, const BigPoly& b, BigPoly& out) {
  const std::size_t m = a.size();
  const std::size_t bits_a = max_bits(a);
  const std::size_t bits_b = max_bits(b);
  const std::size_t bits = bits_a + bits_b + log2_size(m);
  if (bits_a <= 62 && bits_b <= 62 && bits <= 62) return mul_native<std::int64_t>(a, b, out);
  if (bits_a <= 62 && bits_b <= 62 && bits <= 126) return mul_native<__int128>(a, b, out);
  for (std::size_t k = 0; k < m; ++k) mpz_set_ui(out[k], 0);
  for (std::size_t i = 0; i < m; ++i) {
    for (std::size_t j = 0; j < m; ++j) {
      const std::size_t k = i + j;
      if (k < m) {
        mpz_addmul(out[k], a[i], b[j]);
      } else {
        mpz_submul(out[k - m], a[i], b[j]);
      }
    }
  }
}

// Even and odd halves: a = a0(x^2) + x a1(x^2).
void split(const BigPoly& a, BigPoly& even, BigPoly& odd) {
  for (std::size_t i = 0; i < even.size(); ++i) {
    mpz_set(even[i], a[2 * i]);
    mpz_set(odd[i], a[2 * i + 1]);
  }
}

// N(a) = a0^2 - y a1^2, with y a1 the negacyclic shift.
void field_norm(const BigPoly& a, BigPoly& out) {
  const std::size_t h = a.size() / 2;
  BigPoly even(h), odd(h), even2(h), odd2(h);
  split(a, even, odd);
  mul(even, even, even2);
  mul(odd, odd, odd2);
  mpz_add(out[0], even2[0], odd2[h - 1]);
  for (std::size_t i = 1; i < h; ++i) mpz_sub(out[i], even2[i], odd2[i - 1]);
}

// Values a_i / 2^shift as doubles.
void approximate(double* out, const BigPoly& a, std::size_t shift) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    long exponent = 0;
    const double mantissa = mpz_get_d_2exp(&exponent, a[i]);
    out[i] = std::ldexp(mantissa, static_cast<int>(exponent - static_cast<long>(shift)));
  }
}

// Babai size reduction of (F, G) against (f, g).
//
// The quotient (F f* + G g*) / (f f* + g g*) is computed in floating point from the top 53
// bits of every operand. It is then rounded at the scale where it has about 35 significant
// bits: k 2^s with integer k, well inside the precision of the quotient, so each round
// removes about 30 bits from F and G (or finishes the reduction when s is 0).
bool reduce(const BigPoly& f, const BigPoly& g, BigPoly& F, BigPoly& G) {
  constexpr int kQuotientBits = 35;
  const std::size_t m = f.size();
  const unsigned logm = log2_size(m);
  const std::size_t small_bits = std::max(max_bits(f), max_bits(g));
  const long small_shift = small_bits > 53 ? static_cast<long>(small_bits - 53) : 0;
  SecretBuffer<double> work(6 * m);
  double* fa = work.data();
  double* ga = fa + m;
  double* den = ga + m;
  double* Fa = den + m;
  double* Ga = Fa + m;
  double* num = Ga + m;
  approximate(fa, f, static_cast<std::size_t>(small_shift));
  approximate(ga, g, static_cast<std::size_t>(small_shift));
  fft(fa, logm);
  fft(ga, logm);
  poly_norm2_fft(den, fa, ga, logm);

  BigPoly k(m), kf(m), kg(m);
  mpz_t step;
  mpz_init(step);
  bool ok = true;
  std::size_t previous = SIZE_MAX;
  int stalls = 0;
  for (int iteration = 0;; ++iteration) {
    const std::size_t large_bits = std::max(max_bits(F), max_bits(G));
    // Stop once the size no longer shrinks; whatever remains is judged by the caller.
    if (large_bits >= previous && ++stalls > 2) break;
    if (large_bits < previous) stalls = 0;
    if (iteration > 1000) {
      ok = false;
      break;
    }
    previous = large_bits;
    const long large_shift = large_bits > 53 ? static_cast<long>(large_bits - 53) : 0;
    approximate(Fa, F, static_cast<std::size_t>(large_shift));
    approximate(Ga, G, static_cast<std::size_t>(large_shift));
    fft(Fa, logm);
    fft(Ga, logm);
    poly_mul_adj_fft(Fa, fa, logm);
    poly_mul_adj_fft(Ga, ga, logm);
    std::memcpy(num, Fa, m * sizeof(double));
    poly_add(num, Ga, logm);
    poly_div_fft(num, den, logm);
    inverse_fft(num, logm);
    // The true quotient is num * 2^scale.
    const long scale = large_shift - small_shift;
    double largest = 0;
    for (std::size_t i = 0; i < m; ++i) largest = std::max(largest, std::fabs(num[i]));
    if (!std::isfinite(largest)) {
      ok = false;
      break;
    }
    const long magnitude = largest > 0 ? static_cast<long>(std::ilogb(largest)) + 1 : 0;
    const long shift = std::max(0L, scale + magnitude - kQuotientBits);
    bool all_zero = true;
    for (std::size_t i = 0; i < m; ++i) {
      const long value = static_cast<long>(round_to_integer(std::ldexp(num[i], static_cast<int>(scale - shift))));
      all_zero &= value == 0;
      mpz_set_si(k[i], value);
    }
    if (all_zero) break;
    mul(k, f, kf);
    mul(k, g, kg);
    for (std::size_t i = 0; i < m; ++i) {
      mpz_mul_2exp(step, kf[i], static_cast<mp_bitcnt_t>(shift));
      mpz_sub(F[i], F[i], step);
      mpz_mul_2exp(step, kg[i], static_cast<mp_bitcnt_t>(shift));
      mpz_sub(G[i], G[i], step);
    }
  }
  mpz_clear(step);
  return ok;
}

bool solve(const BigPoly& f, const BigPoly& g, BigPoly& F, BigPoly& G) {
  const std::size_t m = f.size();
  if (m == 1) {
    mpz_t d, u, v;
    mpz_inits(d, u, v, nullptr);
    mpz_gcdext(d, u, v, f[0], g[0]);
    const bool coprime = mpz_cmp_ui(d, 1) == 0;
    if (coprime) {
      // f u + g v = 1, so f (q u) - g (-q v) = q.
      mpz_mul_si(F[0], v, -static_cast<long>(kQ));
      mpz_mul_ui(G[0], u, kQ);
    }
    mpz_clears(d, u, v, nullptr);
    return coprime;
  }
  const std::size_t h = m / 2;
  BigPoly fn(h), gn(h), Fh(h), Gh(h);
  field_norm(f, fn);
  field_norm(g, gn);
  if (!solve(fn, gn, Fh, Gh)) return false;
  // F = F'(x^2) g(-x) = (F' g0)(x^2) - x (F' g1)(x^2), and G likewise with f.
  BigPoly f0(h), f1(h), g0(h), g1(h), product(h);
  split(f, f0, f1);
  split(g, g0, g1);
  mul(Fh, g0, product);
  for (std::size_t i = 0; i < h; ++i) mpz_set(F[2 * i], product[i]);
  mul(Fh, g1, product);
  for (std::size_t i = 0; i < h; ++i) mpz_neg(F[2 * i + 1], product[i]);
  mul(Gh, f0, product);
  for (std::size_t i = 0; i < h; ++i) mpz_set(G[2 * i], product[i]);
  mul(Gh, f1, product);
  for (std::size_t i = 0; i < h; ++i) mpz_neg(G[2 * i + 1], product[i]);
  return reduce(f, g, F, G);
}

}  // namespace

bool ntru_solve(const std::int8_t* f, const std::int8_t* g, std::int8_t* F, std::int8_t* G) {
  install_wiping_allocator();
  BigPoly bf(kN), bg(kN), bF(kN), bG(kN);
  for (std::size_t i = 0; i < kN; ++i) {
    mpz_set_si(bf[i], f[i]);
    mpz_set_si(bg[i], g[i]);
  }
  if (!solve(bf, bg, bF, bG)) return false;
  bool fits = true;
  for (std::size_t i = 0; i < kN; ++i) {
    fits &= mpz_cmp_si(bF[i], -127) >= 0 && mpz_cmp_si(bF[i], 127) <= 0;
    fits &= mpz_cmp_si(bG[i], -127) >= 0 && mpz_cmp_si(bG[i], 127) <= 0;
  }
  if (!fits) return false;
  for (std::size_t i = 0; i < kN; ++i) {
    F[i] = static_cast<std::int8_t>(mpz_get_si(bF[i]));
    G[i] = static_cast<std::int8_t>(mpz_get_si(bG[i]));
  }
  return true;
}

}  // namespace fndsa::detail
