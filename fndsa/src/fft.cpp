// FFT over binary64 for Z[x]/(x^n + 1).
//
// The forward transform folds the first split (x^n + 1 = (x^(n/2) - i)(x^(n/2) + i)) into the
// layout: coefficient j and coefficient j + n/2 form the complex number a_j + i a_(j+n/2), the
// value modulo x^(n/2) - i; the conjugate half is not stored. The remaining levels are the
// Cooley-Tukey butterflies with the roots gm[k] = zeta_1024^brv9(k). For a smaller n the
// same table serves, because zeta_1024^brv9(k) = zeta_2n^brv_logn(k) for every k < n.
#include "fft.hpp"

#include <cmath>
#include <cstdint>

namespace fndsa::detail {
namespace {

struct Complex {
  double re, im;
};

inline Complex mul(Complex a, Complex b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }

struct RootTable {
  double re[512];
  double im[512];
  RootTable() {
    // Angles are exact multiples of pi/512, computed in long double and rounded once.
    const long double pi = 3.141592653589793238462643383279502884L;
    for (std::uint32_t k = 0; k < 512; ++k) {
      std::uint32_t r = 0;
      // Reverses the 9 bits of k: k = 1 gives r = 256, angle pi/2 and the root i; k = 2 gives r =
      // 128 and angle pi/4.
      for (int i = 0; i < 9; ++i) r |= ((k >> i) & 1u) << (8 - i);
      const long double angle = pi * static_cast<long double>(r) / 512.0L;
      re[k] = static_cast<double>(std::cos(angle));
      im[k] = static_cast<double>(std::sin(angle));
    }
  }
};

const RootTable& roots() {
  // Built on first use; the language makes this initialisation happen once even with several
  // threads, and the table is only read afterwards.
  static const RootTable table;
  return table;
}

}  // namespace

// Works in place. For logn 1 the pair (a[0], a[1]) already is the value a[0] + i a[1], and for
// logn 0 the number is its own transform, so neither needs work.
void fft(double* a, unsigned logn) {
  if (logn <= 1) return;
  const RootTable& gm = roots();
  const std::size_t n = std::size_t{1} << logn;
  const std::size_t hn = n >> 1;
  // Each level splits blocks of 2 * len complex values into halves. For n = 8, level 2 has one
  // block with len 2 and root gm[2]; level 3 has two blocks with len 1 and roots gm[4] and gm[5].
  for (unsigned level = 2; level <= logn; ++level) {
    const std::size_t m = std::size_t{1} << (level - 1);
    const std::size_t len = n >> level;
    // Only the first m/2 roots are used, because the other half belongs to the conjugate values
    // that are not stored.
    for (std::size_t b = 0; b < m / 2; ++b) {
      const Complex s{gm.re[m + b], gm.im[m + b]};
      const std::size_t start = b * 2 * len;
      for (std::size_t j = start; j < start + len; ++j) {
        const Complex x{a[j], a[j + hn]};
        const Complex y = mul({a[j + len], a[j + len + hn]}, s);
        a[j] = x.re + y.re;
        a[j + hn] = x.im + y.im;
        a[j + len] = x.re - y.re;
        a[j + len + hn] = x.im - y.im;
      }
    }
  }
}

// Undoes the levels of fft in reverse order. The roots have modulus 1, so multiplying by the
// conjugate divides by the root.
void inverse_fft(double* a, unsigned logn) {
  if (logn <= 1) return;
  const RootTable& gm = roots();
  const std::size_t n = std::size_t{1} << logn;
  const std::size_t hn = n >> 1;
  for (unsigned level = logn; level >= 2; --level) {
    const std::size_t m = std::size_t{1} << (level - 1);
    const std::size_t len = n >> level;
    for (std::size_t b = 0; b < m / 2; ++b) {
      const Complex s_conj{gm.re[m + b], -gm.im[m + b]};
      const std::size_t start = b * 2 * len;
      for (std::size_t j = start; j < start + len; ++j) {
        const Complex x{a[j], a[j + hn]};
        const Complex y{a[j + len], a[j + len + hn]};
        a[j] = x.re + y.re;
        a[j + hn] = x.im + y.im;
        // x and y were copied before a[j] and a[j + hn] were overwritten, so the difference still
        // uses the old values.
        const Complex d = mul({x.re - y.re, x.im - y.im}, s_conj);
        a[j + len] = d.re;
        a[j + len + hn] = d.im;
      }
    }
  }
  // Each of the logn - 1 levels doubled the values.
  const double scale = 1.0 / static_cast<double>(hn);
  // For n = 512 there are 8 doublings, hence the factor 1/256. Being a power of two, it adds no
  // rounding error in the normal range.
  for (std::size_t j = 0; j < n; ++j) a[j] *= scale;
}

// The transform is linear, so this and the next three functions work on coefficients and on FFT
// form alike, provided both operands are in the same form.
void poly_add(double* a, const double* b, unsigned logn) {
  const std::size_t n = std::size_t{1} << logn;
  for (std::size_t j = 0; j < n; ++j) a[j] += b[j];
}

void poly_sub(double* a, const double* b, unsigned logn) {
  const std::size_t n = std::size_t{1} << logn;
  for (std::size_t j = 0; j < n; ++j) a[j] -= b[j];
}

void poly_neg(double* a, unsigned logn) {
  const std::size_t n = std::size_t{1} << logn;
  for (std::size_t j = 0; j < n; ++j) a[j] = -a[j];
}

void poly_scale(double* a, double factor, unsigned logn) {
  const std::size_t n = std::size_t{1} << logn;
  for (std::size_t j = 0; j < n; ++j) a[j] *= factor;
}

// Multiplies value by value, which in FFT form is the product modulo x^n + 1. Both operands are
// read before the result is stored, so b may be a itself.
void poly_mul_fft(double* a, const double* b, unsigned logn) {
  // A single real number has no imaginary half, and logn - 1 below would wrap around and make the
  // shift invalid.
  if (logn == 0) {
    a[0] *= b[0];
    return;
  }
  const std::size_t hn = std::size_t{1} << (logn - 1);
  for (std::size_t u = 0; u < hn; ++u) {
    const Complex r = mul({a[u], a[u + hn]}, {b[u], b[u + hn]});
    a[u] = r.re;
    a[u + hn] = r.im;
  }
}

void poly_mul_adj_fft(double* a, const double* b, unsigned logn) {
  if (logn == 0) {
    a[0] *= b[0];
    return;
  }
  const std::size_t hn = std::size_t{1} << (logn - 1);
  for (std::size_t u = 0; u < hn; ++u) {
    // The adjoint takes the conjugate value at each root, so negating the imaginary part of b is
    // enough.
    const Complex r = mul({a[u], a[u + hn]}, {b[u], -b[u + hn]});
    a[u] = r.re;
    a[u + hn] = r.im;
  }
}

// Divides by multiplying with conj(b) / |b|^2: for b = 1 + i, inv is 0.5 and the factor is 0.5 -
// 0.5i. No value of b may be zero, as nothing here tests for it.
void poly_div_fft(double* a, const double* b, unsigned logn) {
  if (logn == 0) {
    a[0] /= b[0];
    return;
  }
  const std::size_t hn = std::size_t{1} << (logn - 1);
  for (std::size_t u = 0; u < hn; ++u) {
    const double inv = 1.0 / (b[u] * b[u] + b[u + hn] * b[u + hn]);
    const Complex r = mul({a[u], a[u + hn]}, {b[u] * inv, -b[u + hn] * inv});
    a[u] = r.re;
    a[u + hn] = r.im;
  }
}

// Each step reads its inputs before writing the same positions, so out may be a or b.
void poly_norm2_fft(double* out, const double* a, const double* b, unsigned logn) {
  if (logn == 0) {
    out[0] = a[0] * a[0] + b[0] * b[0];
    return;
  }
  const std::size_t hn = std::size_t{1} << (logn - 1);
  for (std::size_t u = 0; u < hn; ++u) {
    out[u] = a[u] * a[u] + a[u + hn] * a[u + hn] + b[u] * b[u] + b[u + hn] * b[u + hn];
    out[u + hn] = 0.0;
  }
}

void poly_split_fft(double* f0, double* f1, const double* f, unsigned logn) {
  // f0(w^2) = (f(w) + f(-w)) / 2 and f1(w^2) = (f(w) - f(-w)) / (2w).
  const std::size_t n = std::size_t{1} << logn;
  const std::size_t hn = n >> 1;
  // Here f holds the one value f[0] + i f[1] at the root i, so its parts are f0 and f1 themselves.
  if (logn == 1) {
    f0[0] = f[0];
    f1[0] = f[1];
    return;
  }
  const std::size_t qn = hn >> 1;
  const RootTable& gm = roots();
  // Neighbours 2u and 2u + 1 hold the values at w and -w. The outputs must not overlap f, since
  // later steps still read entries that earlier writes would hit.
  for (std::size_t u = 0; u < qn; ++u) {
    const Complex a{f[2 * u], f[2 * u + hn]};
    const Complex b{f[2 * u + 1], f[2 * u + 1 + hn]};
    f0[u] = (a.re + b.re) * 0.5;
    f0[u + qn] = (a.im + b.im) * 0.5;
    // gm[hn + u] is w, the same root that the last level of fft uses; its conjugate stands in for
    // 1/w.
    const Complex d = mul({a.re - b.re, a.im - b.im}, {gm.re[hn + u], -gm.im[hn + u]});
    f1[u] = d.re * 0.5;
    f1[u + qn] = d.im * 0.5;
  }
}

// Rebuilds f(w) = f0(w^2) + w f1(w^2) and f(-w) with a minus sign. No factor 1/2 appears because
// the split has already halved. As there, f must not overlap its inputs.
void poly_merge_fft(double* f, const double* f0, const double* f1, unsigned logn) {
  const std::size_t n = std::size_t{1} << logn;
  const std::size_t hn = n >> 1;
  if (logn == 1) {
    f[0] = f0[0];
    f[1] = f1[0];
    return;
  }
  const std::size_t qn = hn >> 1;
  const RootTable& gm = roots();
  for (std::size_t u = 0; u < qn; ++u) {
    const Complex a{f0[u], f0[u + qn]};
    const Complex b = mul({f1[u], f1[u + qn]}, {gm.re[hn + u], gm.im[hn + u]});
    f[2 * u] = a.re + b.re;
    f[2 * u + hn] = a.im + b.im;
    f[2 * u + 1] = a.re - b.re;
    f[2 * u + 1 + hn] = a.im - b.im;
  }
}

}  // namespace fndsa::detail
