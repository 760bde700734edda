// NTRUSolve with multi-precision integers in the library's own buffers.
//
// Going down, f and g are replaced by their field norms N(f)(x^2) = f(x) f(-x) (degree
// halves, coefficient size about doubles) until degree 1, where they are the resultants of
// f and g with x^n + 1. There the extended Euclidean algorithm gives u f + v g = 1, so
// (F, G) = (-q v, q u) solves f G - g F = q. Going up, (F', G') of the half degree lift to
// F = F'(x^2) g(-x), G = G'(x^2) f(-x), which keeps f G - g F = N(f) G' - N(g) F' = q, and
// Babai's size reduction subtracts k (f, g) with k = round((F f* + G g*) / (f f* + g g*)),
// computed in floating point on the top 53 bits of the operands and applied exactly, which
// also keeps the equation. Products use doubles while every sum stays below 2^53 (exact
// there), native integers while no sum can overflow, and multi-precision limbs beyond. At
// degree 1 the inverse that gives u comes from the binary extended Euclidean algorithm, 31
// steps at a time.
//
// Every coefficient is a two's complement integer of a fixed number of 64-bit limbs, sized
// from the actual bit lengths so that no result can overflow, in buffers that are wiped when
// released. GMP's mpn layer does the limb arithmetic on those buffers: only functions that
// allocate nothing, and the division functions that take their scratch space from us, so
// no secret value passes through GMP's allocator and no process-wide setting of GMP is
// touched. Floating-point temporaries are wiped too.
#include "ntru_solve.hpp"

#include <gmp.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>

#include "common.hpp"
#include "fft.hpp"
#include "modq.hpp"
#include "ntt_tables.hpp"

namespace fndsa::detail {
namespace {

static_assert(GMP_NUMB_BITS == 64 && sizeof(mp_limb_t) == 8, "NTRUSolve expects 64-bit limbs without nails");
using Limb = mp_limb_t;

// Limbs for a signed value of magnitude below 2^bits, with a spare bit for one addition.
std::size_t width_for(std::size_t bits) { return (bits + 1) / 64 + 1; }

bool is_negative(const Limb* x, std::size_t w) { return (x[w - 1] >> 63) != 0; }

// Writes the sign-extension of the w_src-limb value src into the w_dst >= w_src limbs dst.
void load(Limb* dst, std::size_t w_dst, const Limb* src, std::size_t w_src) {
  const Limb fill = is_negative(src, w_src) ? ~Limb{0} : 0;
  std::memmove(dst, src, w_src * sizeof(Limb));
  for (std::size_t i = w_src; i < w_dst; ++i) dst[i] = fill;
}

void set_int128(Limb* x, std::size_t w, __int128 v) {
  x[0] = static_cast<Limb>(static_cast<unsigned __int128>(v));
  const Limb high = static_cast<Limb>(static_cast<unsigned __int128>(v) >> 64);
  const Limb fill = v < 0 ? ~Limb{0} : 0;
  for (std::size_t i = 1; i < w; ++i) x[i] = i == 1 ? high : fill;
}

// |x| into mag (w limbs); returns whether x is negative.
bool magnitude(const Limb* x, std::size_t w, Limb* mag) {
  if (!is_negative(x, w)) {
    std::memcpy(mag, x, w * sizeof(Limb));
    return false;
  }
  mpn_neg(mag, x, static_cast<mp_size_t>(w));
  return true;
}

// Limbs in use (the top one non-zero), 0 for zero.
std::size_t used_limbs(const Limb* mag, std::size_t w) {
  while (w > 0 && mag[w - 1] == 0) --w;
  return w;
}

std::size_t bit_length(const Limb* mag, std::size_t w) {
  const std::size_t n = used_limbs(mag, w);
  return n == 0 ? 0 : 64 * (n - 1) + static_cast<std::size_t>(std::bit_width(mag[n - 1]));
}

// A polynomial whose coefficients are two's complement integers of `width` limbs each.
class WidePoly {
 public:
  WidePoly(std::size_t size, std::size_t width) { reset(size, width); }
  WidePoly(const WidePoly&) = delete;
  WidePoly& operator=(const WidePoly&) = delete;

  // Fresh zero coefficients of the given width.
  void reset(std::size_t size, std::size_t width) {
    size_ = size;
    width_ = width;
    limbs_ = std::make_unique<SecretBuffer<Limb>>(size * width);
    std::fill(limbs_->data(), limbs_->data() + size * width, Limb{0});
  }
  // The same values with more limbs each.
  void widen(std::size_t width) {
    if (width <= width_) return;
    auto wider = std::make_unique<SecretBuffer<Limb>>(size_ * width);
    for (std::size_t i = 0; i < size_; ++i) load(wider->data() + i * width, width, (*this)[i], width_);
    limbs_ = std::move(wider);
    width_ = width;
  }

  std::size_t size() const { return size_; }
  std::size_t width() const { return width_; }
  Limb* operator[](std::size_t i) { return limbs_->data() + i * width_; }
  const Limb* operator[](std::size_t i) const { return limbs_->data() + i * width_; }

  void set(std::size_t i, std::int64_t v) { set_int128((*this)[i], width_, v); }
  std::int64_t get(std::size_t i) const { return static_cast<std::int64_t>((*this)[i][0]); }

 private:
  std::size_t size_ = 0, width_ = 0;
  std::unique_ptr<SecretBuffer<Limb>> limbs_;
};

unsigned log2_size(std::size_t n) {
  unsigned r = 0;
  while ((std::size_t{1} << r) < n) ++r;
  return r;
}

// Bit length of |x| for the w-limb x, read from the two's complement form itself: for a
// negative x, |x| = ~x + 1 has one bit more than ~x exactly when ~x is all ones below its top.
std::size_t magnitude_bits(const Limb* x, std::size_t w) {
  const Limb sign = is_negative(x, w) ? ~Limb{0} : 0;
  std::size_t t = w;
  while (t > 0 && x[t - 1] == sign) --t;
  if (t == 0) return sign != 0 ? 1 : 0;  // -1 or 0
  const Limb top = x[t - 1] ^ sign;
  std::size_t bits = 64 * (t - 1) + static_cast<std::size_t>(std::bit_width(top));
  if (sign != 0 && (top & (top + 1)) == 0 && std::all_of(x, x + t - 1, [](Limb limb) { return limb == 0; })) ++bits;
  return bits;
}

// Largest bit length of a coefficient's magnitude (at least 1). With one limb, the largest is
// the bit length of the OR of all of them (~x | (~x + 1) stands for a negative x).
std::size_t max_bits(const WidePoly& a) {
  if (a.width() == 1) {
    Limb any = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
      const Limb x = a[i][0];
      const Limb sign = Limb{0} - (x >> 63);
      const Limb y = x ^ sign;
      any |= y | ((y + 1) & sign);
    }
    return std::max<std::size_t>(1, static_cast<std::size_t>(std::bit_width(any)));
  }
  std::size_t bits = 1;
  for (std::size_t i = 0; i < a.size(); ++i) bits = std::max(bits, magnitude_bits(a[i], a.width()));
  return bits;
}

// acc[i + j] += x[i] y[j] for i, j < m.
template <typename Acc>
[[gnu::always_inline]] inline void accumulate_rows(const Acc* x, const Acc* y, Acc* acc, std::size_t m) {
  for (std::size_t i = 0; i < m; ++i) {
    const Acc xi = x[i];
    Acc* row = acc + i;
    for (std::size_t j = 0; j < m; ++j) row[j] += xi * y[j];
  }
}

#if FNDSA_AVX2_PATH
// The same rows of doubles four lanes at a time (exact integers either way).
__attribute__((target("avx2"))) void accumulate_rows_avx2(const double* x, const double* y, double* acc, std::size_t m) {
  accumulate_rows(x, y, acc, m);
}
#endif

// Negacyclic product with native numbers; Acc must hold every partial sum exactly (a double
// does for sums below 2^53, and multiplies several lanes at once where integers take one).
template <typename Acc>
void mul_native(const WidePoly& a, const WidePoly& b, WidePoly& out) {
  const std::size_t m = a.size();
  SecretBuffer<Acc> x(m), y(m), acc(2 * m);
  for (std::size_t i = 0; i < m; ++i) {
    x[i] = static_cast<Acc>(a.get(i));
    y[i] = static_cast<Acc>(b.get(i));
  }
#if FNDSA_AVX2_PATH
  if constexpr (std::is_same_v<Acc, double>) {
    if (vector_arithmetic_chosen()) {
      accumulate_rows_avx2(x.data(), y.data(), acc.data(), m);
    } else {
      accumulate_rows(x.data(), y.data(), acc.data(), m);
    }
  } else {
    accumulate_rows(x.data(), y.data(), acc.data(), m);
  }
#else
  accumulate_rows(x.data(), y.data(), acc.data(), m);
#endif
  using Exact = std::conditional_t<std::is_same_v<Acc, double>, std::int64_t, __int128>;
  for (std::size_t k = 0; k < m; ++k) {
    set_int128(out[k], out.width(), static_cast<__int128>(static_cast<Exact>(acc[k]) - static_cast<Exact>(acc[k + m])));
  }
}

// Magnitudes, signs and used limbs of every coefficient of a polynomial.
struct Magnitudes {
  explicit Magnitudes(const WidePoly& a) : width(a.width()), limbs(a.size() * a.width()), used(a.size()), negative(a.size()) {
    for (std::size_t i = 0; i < a.size(); ++i) {
      negative[i] = static_cast<std::uint8_t>(magnitude(a[i], width, limbs.data() + i * width));
      used[i] = used_limbs(limbs.data() + i * width, width);
    }
  }
  const Limb* operator[](std::size_t i) const { return limbs.data() + i * width; }
  std::size_t width;
  SecretBuffer<Limb> limbs;
  SecretBuffer<std::size_t> used;
  SecretBuffer<std::uint8_t> negative;
};

// p += carry or p -= carry over n limbs, stopping where nothing is left to carry.
void carry_into(Limb* p, std::size_t n, Limb carry, bool subtract) {
  for (std::size_t i = 0; i < n && carry != 0; ++i) {
    const Limb before = p[i];
    p[i] = subtract ? before - carry : before + carry;
    carry = subtract ? Limb{before < carry} : Limb{p[i] < carry};
  }
}

// target += x y (or -= with `subtract`), in target's w limbs, which hold the result; x is
// the longer magnitude (nx >= ny >= 1) and `product` has room for nx + ny limbs. One limb of
// y goes straight into the target; more are multiplied out first (one pass per limb of y),
// then added in one pass.
void add_product(Limb* target, std::size_t w, const Limb* x, std::size_t nx, const Limb* y, std::size_t ny, bool subtract,
                 Limb* product) {
  const mp_size_t sx = static_cast<mp_size_t>(nx);
  if (ny == 1) {
    const Limb carry = subtract ? mpn_submul_1(target, x, sx, y[0]) : mpn_addmul_1(target, x, sx, y[0]);
    carry_into(target + nx, w - nx, carry, subtract);
    return;
  }
  product[nx] = mpn_mul_1(product, x, sx, y[0]);
  for (std::size_t j = 1; j < ny; ++j) product[nx + j] = mpn_addmul_1(product + j, x, sx, y[j]);
  // Limbs beyond w are zero: every single product fits the result's width.
  const std::size_t n = std::min(nx + ny, w);
  const mp_size_t sn = static_cast<mp_size_t>(n);
  const Limb carry = subtract ? mpn_sub_n(target, target, product, sn) : mpn_add_n(target, target, product, sn);
  carry_into(target + n, w - n, carry, subtract);
}

// out = a b mod (x^m + 1), with out resized to hold it; out must not alias a or b.
void mul(const WidePoly& a, const WidePoly& b, WidePoly& out) {
  const std::size_t m = a.size();
  const std::size_t bits_a = max_bits(a);
  const std::size_t bits_b = max_bits(b);
  const std::size_t bits = bits_a + bits_b + log2_size(m);
  out.reset(m, width_for(bits + 1));
  if (bits <= 53) return mul_native<double>(a, b, out);
  if (bits_a <= 62 && bits_b <= 62 && bits <= 62) return mul_native<std::int64_t>(a, b, out);
  if (bits_a <= 62 && bits_b <= 62 && bits <= 126) return mul_native<__int128>(a, b, out);
  const Magnitudes ma(a), mb(b);
  const std::size_t w = out.width();
  SecretBuffer<Limb> product(a.width() + b.width());
  for (std::size_t i = 0; i < m; ++i) {
    if (ma.used[i] == 0) continue;
    for (std::size_t j = 0; j < m; ++j) {
      if (mb.used[j] == 0) continue;
      const std::size_t k = i + j;
      const bool subtract = (k >= m) != (ma.negative[i] != mb.negative[j]);
      Limb* target = out[k < m ? k : k - m];
      if (ma.used[i] >= mb.used[j]) {
        add_product(target, w, ma[i], ma.used[i], mb[j], mb.used[j], subtract, product.data());
      } else {
        add_product(target, w, mb[j], mb.used[j], ma[i], ma.used[i], subtract, product.data());
      }
    }
  }
}

// Even and odd halves: a = a0(x^2) + x a1(x^2).
void split(const WidePoly& a, WidePoly& even, WidePoly& odd) {
  const std::size_t h = a.size() / 2;
  even.reset(h, a.width());
  odd.reset(h, a.width());
  for (std::size_t i = 0; i < h; ++i) {
    load(even[i], a.width(), a[2 * i], a.width());
    load(odd[i], a.width(), a[2 * i + 1], a.width());
  }
}

// N(a) = a0^2 - y a1^2, with y a1 the negacyclic shift.
void field_norm(const WidePoly& a, WidePoly& out) {
  const std::size_t h = a.size() / 2;
  WidePoly even(h, 1), odd(h, 1), even2(h, 1), odd2(h, 1);
  split(a, even, odd);
  mul(even, even, even2);
  mul(odd, odd, odd2);
  const std::size_t w = std::max(even2.width(), odd2.width());
  out.reset(h, w);
  SecretBuffer<Limb> other(w);
  for (std::size_t i = 0; i < h; ++i) {
    load(out[i], w, even2[i], even2.width());
    load(other.data(), w, odd2[i == 0 ? h - 1 : i - 1], odd2.width());
    if (i == 0) {
      mpn_add_n(out[i], out[i], other.data(), static_cast<mp_size_t>(w));
    } else {
      mpn_sub_n(out[i], out[i], other.data(), static_cast<mp_size_t>(w));
    }
  }
}

// Values a_i / 2^shift as doubles, from the top 53 bits of each magnitude (truncated).
void approximate(double* out, const WidePoly& a, std::size_t shift) {
  SecretBuffer<Limb> mag(a.width());
  for (std::size_t i = 0; i < a.size(); ++i) {
    const bool negative = magnitude(a[i], a.width(), mag.data());
    const std::size_t bits = bit_length(mag.data(), a.width());
    std::uint64_t top = 0;
    if (bits <= 53) {
      top = mag[0];
    } else {
      const std::size_t low = bits - 53;
      const std::size_t limb = low / 64, offset = low % 64;
      top = mag[limb] >> offset;
      if (offset != 0 && limb + 1 < a.width()) top |= mag[limb + 1] << (64 - offset);
      top &= (std::uint64_t{1} << 53) - 1;
    }
    // top / 2^min(bits, 53) lies in [1/2, 1), exactly; then one scaling by a power of two.
    const double mantissa = std::ldexp(static_cast<double>(top), -static_cast<int>(std::min<std::size_t>(bits, 53)));
    out[i] = std::ldexp(negative ? -mantissa : mantissa, static_cast<int>(static_cast<long>(bits) - static_cast<long>(shift)));
  }
}

// target -= value * 2^shift, all in target's width (value's width <= target's).
void subtract_shifted(Limb* target, std::size_t w, const Limb* value, std::size_t w_value, std::size_t shift, Limb* scratch) {
  const std::size_t words = shift / 64;
  const unsigned bits = static_cast<unsigned>(shift % 64);
  std::fill(scratch, scratch + w, Limb{0});
  if (words < w) {
    load(scratch + words, w - words, value, std::min(w_value, w - words));
    if (bits != 0) mpn_lshift(scratch, scratch, static_cast<mp_size_t>(w), bits);
  }
  mpn_sub_n(target, target, scratch, static_cast<mp_size_t>(w));
}

// Babai size reduction of (F, G) against (f, g).
//
// The quotient (F f* + G g*) / (f f* + g g*) is computed in floating point from the top 53
// bits of every operand. It is then rounded at the scale where it has about 35 significant
// bits: k 2^s with integer k, well inside the precision of the quotient, so each round
// removes about 30 bits from F and G (or finishes the reduction when s is 0).
bool reduce(const WidePoly& f, const WidePoly& g, WidePoly& F, WidePoly& G, const std::function<bool()>& stop) {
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

  WidePoly k(m, 1), kf(m, 1), kg(m, 1);
  bool ok = true;
  std::size_t previous = SIZE_MAX;
  int stalls = 0;
  for (int iteration = 0;; ++iteration) {
    if (stop && stop()) return false;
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
    const long magnitude_bits = largest > 0 ? static_cast<long>(std::ilogb(largest)) + 1 : 0;
    const long shift = std::max(0L, scale + magnitude_bits - kQuotientBits);
    bool all_zero = true;
    for (std::size_t i = 0; i < m; ++i) {
      const std::int64_t value = round_to_integer(std::ldexp(num[i], static_cast<int>(scale - shift)));
      all_zero &= value == 0;
      k.set(i, value);
    }
    if (all_zero) break;
    mul(k, f, kf);
    mul(k, g, kg);
    // Room for k f 2^shift before it is subtracted, however poor the estimate was.
    const std::size_t needed = std::max(std::max(max_bits(kf), max_bits(kg)) + static_cast<std::size_t>(shift), large_bits) + 1;
    F.widen(std::max(width_for(needed), F.width()));
    G.widen(std::max(width_for(needed), G.width()));
    SecretBuffer<Limb> scratch(std::max(F.width(), G.width()));
    for (std::size_t i = 0; i < m; ++i) {
      subtract_shifted(F[i], F.width(), kf[i], kf.width(), static_cast<std::size_t>(shift), scratch.data());
      subtract_shifted(G[i], G.width(), kg[i], kg.width(), static_cast<std::size_t>(shift), scratch.data());
    }
  }
  return ok;
}

// x / 2 mod M for x < M, M odd, all n limbs.
void halve_mod(Limb* x, const Limb* M, std::size_t n) {
  const mp_size_t sn = static_cast<mp_size_t>(n);
  Limb carry = 0;
  if (x[0] & 1) carry = mpn_add_n(x, x, M, sn);
  mpn_rshift(x, x, sn, 1);
  x[n - 1] |= carry << 63;
}

// x = x - y mod M for x, y < M.
void sub_mod(Limb* x, const Limb* y, const Limb* M, std::size_t n) {
  const mp_size_t sn = static_cast<mp_size_t>(n);
  if (mpn_sub_n(x, x, y, sn)) mpn_add_n(x, x, M, sn);
}

// out = a^-1 mod M (a < M, M odd, n limbs each, M's top limb non-zero) by the binary
// extended Euclidean algorithm on our own buffers, one bit at a time; false when gcd(a, M)
// is not 1. It keeps x1 a = u and x2 a = v (mod M) while u and v shrink to gcd(a, M).
bool invert_bitwise(Limb* out, const Limb* a, const Limb* M, std::size_t n) {
  const mp_size_t sn = static_cast<mp_size_t>(n);
  SecretBuffer<Limb> u(n), v(n), x1(n), x2(n);
  std::memcpy(u.data(), a, n * sizeof(Limb));
  std::memcpy(v.data(), M, n * sizeof(Limb));
  std::fill(x1.data(), x1.data() + n, Limb{0});
  std::fill(x2.data(), x2.data() + n, Limb{0});
  x1[0] = 1;
  // Every round removes at least one bit from u or v: 2 64 n rounds are enough.
  for (std::size_t round = 0; round <= 128 * n + 2; ++round) {
    if (mpn_zero_p(u.data(), sn)) {
      // v = gcd(a, M).
      const bool one = v[0] == 1 && (n == 1 || mpn_zero_p(v.data() + 1, sn - 1));
      if (one) std::memcpy(out, x2.data(), n * sizeof(Limb));
      return one;
    }
    while ((u[0] & 1) == 0) {
      mpn_rshift(u.data(), u.data(), sn, 1);
      halve_mod(x1.data(), M, n);
    }
    while ((v[0] & 1) == 0) {
      mpn_rshift(v.data(), v.data(), sn, 1);
      halve_mod(x2.data(), M, n);
    }
    if (mpn_cmp(u.data(), v.data(), sn) >= 0) {
      mpn_sub_n(u.data(), u.data(), v.data(), sn);
      sub_mod(x1.data(), x2.data(), M, n);
    } else {
      mpn_sub_n(v.data(), v.data(), u.data(), sn);
      sub_mod(x2.data(), x1.data(), M, n);
    }
  }
  return false;
}

// Bits [position, position + count) of the n-limb x, count <= 64.
Limb bits_at(const Limb* x, std::size_t n, std::size_t position, unsigned count) {
  const std::size_t limb = position / 64;
  const unsigned offset = static_cast<unsigned>(position % 64);
  Limb window = limb < n ? x[limb] >> offset : 0;
  if (offset != 0 && limb + 1 < n) window |= x[limb + 1] << (64 - offset);
  return count == 64 ? window : window & ((Limb{1} << count) - 1);
}

// t = x f + y g in n + 1 limbs, two's complement, for n-limb x, y >= 0 and |f|, |g| <= 2^62.
void combine(Limb* t, const Limb* x, std::int64_t f, const Limb* y, std::int64_t g, std::size_t n) {
  const mp_size_t sn = static_cast<mp_size_t>(n);
  const Limb uf = f < 0 ? Limb{0} - static_cast<Limb>(f) : static_cast<Limb>(f);
  const Limb ug = g < 0 ? Limb{0} - static_cast<Limb>(g) : static_cast<Limb>(g);
  t[n] = mpn_mul_1(t, x, sn, uf);
  if (f < 0) mpn_neg(t, t, sn + 1);
  if (g < 0) {
    t[n] -= mpn_submul_1(t, y, sn, ug);
  } else {
    t[n] += mpn_addmul_1(t, y, sn, ug);
  }
}

// x = (x f + y g) / 2^31 for x, y >= 0 whose combination is divisible by 2^31, in n limbs
// (buffers of n + 1); false when the result is negative (x then holds its magnitude) or
// needs more than n limbs.
bool combine_shifted(Limb* x, const Limb* xo, std::int64_t f, const Limb* y, std::int64_t g, std::size_t n, Limb* t,
                     bool& negative) {
  combine(t, xo, f, y, g, n);
  negative = (t[n] >> 63) != 0;
  if (negative) mpn_neg(t, t, static_cast<mp_size_t>(n + 1));
  mpn_rshift(t, t, static_cast<mp_size_t>(n + 1), 31);
  if (t[n] != 0) return false;
  std::memcpy(x, t, n * sizeof(Limb));
  return true;
}

// r = (u f + v g) / 2^31 mod M for u, v in [0, M): the combination plus c M, with c chosen
// so that 2^31 divides it, shifted down, then brought into [0, M). `m_inverse` is -M^-1
// modulo 2^64; t has n + 1 limbs.
void combine_mod(Limb* r, const Limb* u, std::int64_t f, const Limb* v, std::int64_t g, const Limb* M, Limb m_inverse,
                 std::size_t n, Limb* t) {
  const mp_size_t sn = static_cast<mp_size_t>(n);
  combine(t, u, f, v, g, n);
  const Limb c = (t[0] * m_inverse) & ((Limb{1} << 31) - 1);
  t[n] += mpn_addmul_1(t, M, sn, c);
  const bool negative = (t[n] >> 63) != 0;
  mpn_rshift(t, t, sn + 1, 31);
  if (negative) t[n] |= ~Limb{0} << 33;
  // |t| < 3 M now.
  while ((t[n] >> 63) != 0) t[n] += mpn_add_n(t, t, M, sn);
  while (t[n] != 0 || mpn_cmp(t, M, sn) >= 0) t[n] -= mpn_sub_n(t, t, M, sn);
  std::memcpy(r, t, n * sizeof(Limb));
}

// Far beyond any resultant of key generation (about 60 limbs).
constexpr std::size_t kMaxInverseLimbs = 1 << 16;

// out = a^-1 mod M as invert_bitwise gives it, 31 steps of the binary algorithm at a time:
// the steps are decided on one word that holds the low 31 bits and the top 33 bits of a and
// b (exact for the parities, close enough for the comparisons), their effect gathered in a
// matrix of small factors and applied to the whole numbers and to the cofactors at once. A
// comparison misjudged on the shortened words can make a value negative, which is then
// negated with its factors. The inverse modulo M is unique, so the answer is the same; in the
// unforeseen case that the values stop shrinking, the bitwise algorithm answers instead.
bool invert(Limb* out, const Limb* a_in, const Limb* M, std::size_t n) {
  if (n == 0 || n > kMaxInverseLimbs) return false;
  SecretBuffer<Limb> a(n + 1), b(n + 1), u(n + 1), v(n + 1), t(n + 1), a2(n + 1), u2(n + 1);
  std::memcpy(a.data(), a_in, n * sizeof(Limb));
  std::memcpy(b.data(), M, n * sizeof(Limb));
  u[0] = 1;
  Limb m_inverse = M[0];  // M^-1 modulo 2^64 by Newton's iteration, then negated
  for (int i = 0; i < 5; ++i) m_inverse *= 2 - M[0] * m_inverse;
  m_inverse = Limb{0} - m_inverse;
  const mp_size_t sn = static_cast<mp_size_t>(n);
  const std::size_t rounds = (128 * n + 62) / 31 + 8;
  for (std::size_t round = 0; round < rounds; ++round) {
    if (mpn_zero_p(a.data(), sn)) {
      const bool one = b[0] == 1 && (n == 1 || mpn_zero_p(b.data() + 1, sn - 1));
      if (one) std::memcpy(out, v.data(), n * sizeof(Limb));
      return one;
    }
    const std::size_t length = std::max<std::size_t>({bit_length(a.data(), n), bit_length(b.data(), n), 64});
    Limb wa = (a[0] & ((Limb{1} << 31) - 1)) | (bits_at(a.data(), n, length - 33, 33) << 31);
    Limb wb = (b[0] & ((Limb{1} << 31) - 1)) | (bits_at(b.data(), n, length - 33, 33) << 31);
    std::int64_t f0 = 1, g0 = 0, f1 = 0, g1 = 1;
    for (int step = 0; step < 31; ++step) {
      if (wa & 1) {
        if (wa < wb) {
          std::swap(wa, wb);
          std::swap(f0, f1);
          std::swap(g0, g1);
        }
        wa -= wb;
        f0 -= f1;
        g0 -= g1;
      }
      wa >>= 1;
      f1 *= 2;
      g1 *= 2;
    }
    bool negative_a = false, negative_b = false;
    if (!combine_shifted(a2.data(), a.data(), f0, b.data(), g0, n, t.data(), negative_a) ||
        !combine_shifted(b.data(), a.data(), f1, b.data(), g1, n, t.data(), negative_b)) {
      break;
    }
    std::memcpy(a.data(), a2.data(), n * sizeof(Limb));
    if (negative_a) {
      f0 = -f0;
      g0 = -g0;
    }
    if (negative_b) {
      f1 = -f1;
      g1 = -g1;
    }
    combine_mod(u2.data(), u.data(), f0, v.data(), g0, M, m_inverse, n, t.data());
    combine_mod(v.data(), u.data(), f1, v.data(), g1, M, m_inverse, n, t.data());
    std::memcpy(u.data(), u2.data(), n * sizeof(Limb));
  }
  return invert_bitwise(out, a_in, M, n);
}

// u f + v g = 1 for single coefficients f and g (the resultants), with |u| < |g| / 2 as the
// extended Euclidean algorithm gives it; false when they are not coprime. The resultants of
// polynomials with odd coefficient sums are odd, so g is an odd modulus; an even g is refused.
bool bezout(const WidePoly& f, const WidePoly& g, WidePoly& u, WidePoly& v) {
  const Magnitudes a(f), b(g);
  const std::size_t nb = b.used[0];
  if (nb == 0 || (b[0][0] & 1) == 0) return false;
  const std::size_t na = std::max(a.used[0], nb);
  const mp_size_t snb = static_cast<mp_size_t>(nb), sna = static_cast<mp_size_t>(na);
  const std::size_t scratch_size = static_cast<std::size_t>(
      std::max(mpn_sec_div_r_itch(sna, snb), mpn_sec_div_qr_itch(sna + snb + 1, snb)));
  SecretBuffer<Limb> scratch(scratch_size + 1), r(na + nb + 2), inverse(nb + 1);
  // r = |f| mod |g|.
  std::fill(r.data(), r.data() + r.size(), Limb{0});
  std::memcpy(r.data(), a[0], a.used[0] * sizeof(Limb));
  mpn_sec_div_r(r.data(), sna, b[0], snb, scratch.data());
  if (!invert(inverse.data(), r.data(), b[0], nb)) return false;
  // inverse = |f|^-1 mod |g|; for a negative f the inverse of f is its negation.
  const bool zero = used_limbs(inverse.data(), nb) == 0;
  if (a.negative[0] && !zero) mpn_sub_n(inverse.data(), b[0], inverse.data(), snb);
  // Centre: u = inverse - |g| when inverse > |g| / 2, i.e. 2 inverse > |g|.
  SecretBuffer<Limb> twice(nb + 1);
  twice[nb] = mpn_lshift(twice.data(), inverse.data(), snb, 1);
  std::memset(r.data(), 0, r.size() * sizeof(Limb));
  std::memcpy(r.data(), b[0], nb * sizeof(Limb));
  const bool above = mpn_cmp(twice.data(), r.data(), snb + 1) > 0;
  u.reset(1, nb + 1);
  std::memcpy(u[0], inverse.data(), nb * sizeof(Limb));
  if (above) {
    mpn_sub_n(u[0], u[0], r.data(), snb + 1);
  }
  // v = (1 - u f) / g, an exact division.
  WidePoly uf(1, 1);
  mul(u, f, uf);
  const std::size_t w = uf.width();
  mpn_neg(uf[0], uf[0], static_cast<mp_size_t>(w));
  mpn_add_1(uf[0], uf[0], static_cast<mp_size_t>(w), 1);
  const Magnitudes t(uf);
  v.reset(1, w);
  if (t.used[0] == 0) return true;
  const std::size_t nt = std::max(t.used[0], nb);
  SecretBuffer<Limb> dividend(nt), quotient(nt + 1);
  std::fill(dividend.data(), dividend.data() + nt, Limb{0});
  std::fill(quotient.data(), quotient.data() + nt + 1, Limb{0});
  std::memcpy(dividend.data(), t[0], t.used[0] * sizeof(Limb));
  SecretBuffer<Limb> division_scratch(static_cast<std::size_t>(mpn_sec_div_qr_itch(static_cast<mp_size_t>(nt), snb)) + 1);
  quotient[nt - nb] = mpn_sec_div_qr(quotient.data(), dividend.data(), static_cast<mp_size_t>(nt), b[0], snb,
                                     division_scratch.data());
  if (used_limbs(dividend.data(), nb) != 0) return false;  // not exact: cannot happen for u f = 1 mod g
  std::memcpy(v[0], quotient.data(), std::min(nt - nb + 1, w) * sizeof(Limb));
  if (t.negative[0] != b.negative[0]) mpn_neg(v[0], v[0], static_cast<mp_size_t>(w));
  return true;
}

bool solve(const WidePoly& f, const WidePoly& g, WidePoly& F, WidePoly& G, const std::function<bool()>& stop) {
  const std::size_t m = f.size();
  if (stop && stop()) return false;
  if (m == 1) {
    WidePoly u(1, 1), v(1, 1), factor(1, 1);
    if (!bezout(f, g, u, v)) return false;
    // f u + g v = 1, so f (q u) - g (-q v) = q.
    factor.set(0, -static_cast<std::int64_t>(kQ));
    mul(v, factor, F);
    factor.set(0, static_cast<std::int64_t>(kQ));
    mul(u, factor, G);
    return true;
  }
  const std::size_t h = m / 2;
  WidePoly fn(h, 1), gn(h, 1), Fh(h, 1), Gh(h, 1);
  field_norm(f, fn);
  field_norm(g, gn);
  if (!solve(fn, gn, Fh, Gh, stop)) return false;
  // F = F'(x^2) g(-x) = (F' g0)(x^2) - x (F' g1)(x^2), and G likewise with f.
  WidePoly f0(h, 1), f1(h, 1), g0(h, 1), g1(h, 1), even(h, 1), odd(h, 1);
  split(f, f0, f1);
  split(g, g0, g1);
  const auto lift = [&](const WidePoly& half, const WidePoly& p0, const WidePoly& p1, WidePoly& out) {
    mul(half, p0, even);
    mul(half, p1, odd);
    const std::size_t w = std::max(even.width(), odd.width());
    out.reset(m, w);
    for (std::size_t i = 0; i < h; ++i) {
      load(out[2 * i], w, even[i], even.width());
      load(out[2 * i + 1], w, odd[i], odd.width());
      mpn_neg(out[2 * i + 1], out[2 * i + 1], static_cast<mp_size_t>(w));
    }
  };
  lift(Fh, g0, g1, F);
  lift(Gh, f0, f1, G);
  return reduce(f, g, F, G, stop);
}

}  // namespace

bool ntru_solve(const std::int8_t* f, const std::int8_t* g, std::int8_t* F, std::int8_t* G,
                const std::function<bool()>& stop) {
  WidePoly bf(kN, 1), bg(kN, 1), bF(kN, 1), bG(kN, 1);
  for (std::size_t i = 0; i < kN; ++i) {
    bf.set(i, f[i]);
    bg.set(i, g[i]);
  }
  if (!solve(bf, bg, bF, bG, stop)) return false;
  SecretBuffer<Limb> mag(std::max(bF.width(), bG.width()));
  bool fits = true;
  for (std::size_t i = 0; i < kN; ++i) {
    magnitude(bF[i], bF.width(), mag.data());
    fits &= bit_length(mag.data(), bF.width()) <= 7;
    magnitude(bG[i], bG.width(), mag.data());
    fits &= bit_length(mag.data(), bG.width()) <= 7;
  }
  if (!fits) return false;
  for (std::size_t i = 0; i < kN; ++i) {
    F[i] = static_cast<std::int8_t>(bF.get(i));
    G[i] = static_cast<std::int8_t>(bG.get(i));
  }
  return true;
}

}  // namespace fndsa::detail
