// Gaussian samplers of signing.
//
// SamplerZ draws z0 >= 0 from a half-Gaussian of sigma0 = 1.8205 by a reverse cumulative
// table, turns it into a bimodal candidate z = b + (2b - 1) z0 around 0 and 1, and accepts
// it with probability (sigma_min / sigma') exp(-x), x = (z - r)^2 / (2 sigma'^2) -
// z0^2 / (2 sigma0^2), which leaves exactly D_{Z, r, sigma'}. The factor sigma_min / sigma'
// makes the rejection rate almost independent of sigma'. Table lookups, the sign choice and
// the exponential are free of secret-dependent branches and indexes; only the Bernoulli
// comparison stops at the first differing byte, which reveals nothing about its inputs.
//
// The fast Fourier sampler recurses on the degree: at each level the 2x2 Gram matrix is
// decomposed as L D L* (l10 = adj(g01) / g00, d11 = g11 - |g01|^2 / g00), the second
// coordinate is sampled against d11, the first is re-centred by (t1 - z1) l10 and sampled
// against d00 = g00. Sampling one polynomial against a self-adjoint d splits d into the
// half-degree Gram matrix [[d0, d1], [adj(d1), d0]]. At degree 1 the standard deviation of
// a coordinate is sigma / sqrt(d). The LDL factors are recomputed on the way instead of
// being stored as an expanded key.
#include "sampler.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "common.hpp"
#include "fft.hpp"

namespace fndsa::detail {
namespace {

// 1 / (2 sigma0^2) for sigma0 = 1.8205.
constexpr double kInverseTwoSigma0Squared = 0.15086504887537272;
constexpr double kLn2 = 0.69314718055994530941723212145818;
constexpr double kInverseLn2 = 1.4426950408889634073599246810019;

// Reverse cumulative table of the base half-Gaussian, scaled by 2^72 (decimal values
// 3024686241123004913666, 1564742784480091954050, ..., 198, 1).
constexpr unsigned __int128 make72(std::uint64_t high, std::uint64_t low) {
  return (static_cast<unsigned __int128>(high) << 64) | low;
}
constexpr unsigned __int128 kReverseCdt[18] = {
    make72(0xA3, 0xF7F42ED3AC391802), make72(0x54, 0xD32B181F3F7DDB82), make72(0x22, 0x7DCDD0934829C1FF),
    make72(0xA, 0xD1754377C7994AE4),  make72(0x2, 0x95846CAEF33F1F6F),  make72(0x0, 0x774AC754ED74BD5F),
    make72(0x0, 0x1024DD542B776AE4),  make72(0x0, 0x01A1FFDC65AD63DA),  make72(0x0, 0x001F80D88A7B6428),
    make72(0x0, 0x0001C3FDB2040C69),  make72(0x0, 0x000012CF24D031FB),  make72(0x0, 0x000000949F8B091F),
    make72(0x0, 0x00000003665DA998),  make72(0x0, 0x000000000EBF6EBB),  make72(0x0, 0x00000000002F5D7E),
    make72(0x0, 0x0000000000007098),  make72(0x0, 0x00000000000000C6),  make72(0x0, 0x0000000000000001),
};

// Coefficients of the polynomial approximation of exp(-x) on [0, ln 2), scaled by 2^63.
constexpr std::uint64_t kExpCoefficients[13] = {
    0x00000004741183A3, 0x00000036548CFC06, 0x0000024FDCBF140A, 0x0000171D939DE045, 0x0000D00CF58F6F84,
    0x000680681CF796E3, 0x002D82D8305B0FEA, 0x011111110E066FD0, 0x0555555555070F00, 0x155555555581FF00,
    0x400000000002B400, 0x7FFFFFFFFFFF4800, 0x8000000000000000,
};

// Number of table entries above a uniform 72-bit value: compares all 18 entries, always.
int base_sampler(RandomSource& random) {
  // The 72 bits are read big-endian: the first byte is the most significant.
  const std::uint64_t high = random.next_byte();
  std::uint64_t low = 0;
  for (int i = 0; i < 8; ++i) low = (low << 8) | random.next_byte();
  const unsigned __int128 u = make72(high, low);
  int z0 = 0;
  for (const unsigned __int128 threshold : kReverseCdt) {
    // u < threshold exactly when u - threshold wraps below zero.
    z0 += static_cast<int>(static_cast<std::uint64_t>((u - threshold) >> 127));
  }
  return z0;
}

// Floor of a value well inside the 64-bit range, without a data-dependent branch.
inline std::int64_t floor_ct(double x) {
  std::int64_t t = static_cast<std::int64_t>(x);
  return t - static_cast<std::int64_t>(x < static_cast<double>(t));
}

// 2^63 ccs exp(-x) for x in [0, ln 2), ccs in [0, 1].
std::uint64_t approx_exp(double x, double ccs) {
  std::uint64_t y = kExpCoefficients[0];
  const std::uint64_t z = static_cast<std::uint64_t>(static_cast<std::int64_t>(x * 0x1p63));
  for (int u = 1; u < 13; ++u) {
    y = kExpCoefficients[u] - static_cast<std::uint64_t>((static_cast<unsigned __int128>(z) * y) >> 63);
  }
  // ccs may be 1: scale by 2^62 and double, so the conversion stays in range.
  const std::uint64_t c = static_cast<std::uint64_t>(static_cast<std::int64_t>(ccs * 0x1p62)) << 1;
  return static_cast<std::uint64_t>((static_cast<unsigned __int128>(c) * y) >> 63);
}

// A bit that is 1 with probability about ccs exp(-x), x >= 0.
bool ber_exp(RandomSource& random, double x, double ccs) {
  std::int64_t s = static_cast<std::int64_t>(x * kInverseLn2);
  const double r = x - static_cast<double>(s) * kLn2;
  // s = min(s, 63) without a branch. x >= 0 for every key within the generator's bounds
  // (those are checked when a key is decoded); s = max(s, 0) keeps the shift defined anyway.
  s ^= (s ^ 63) & -static_cast<std::int64_t>(static_cast<std::uint64_t>(63 - s) >> 63);
  s &= ~(s >> 63);
  const std::uint64_t z = ((approx_exp(r, ccs) << 1) - 1) >> s;
  int i = 64;
  int w;
  do {
    i -= 8;
    w = static_cast<int>(random.next_byte()) - static_cast<int>((z >> i) & 0xFF);
  } while (w == 0 && i > 0);
  return w < 0;
}

void sample_one(RandomSource& random, double* t, const double* d, unsigned logn, double* scratch);

// The pair (t0, t1) against [[g00, g01], [adj(g01), g11]], all of degree 2^logn.
void sample_two(RandomSource& random, double* t0, double* t1, const double* g00, const double* g01, const double* g11,
                unsigned logn, double* scratch) {
  if (logn == 0) {
    const double l10 = g01[0] / g00[0];
    const double d11 = g11[0] - g01[0] * l10;
    const double z1 = sample_z(random, t1[0], std::sqrt(d11) * kInverseSigma);
    const double centre = t0[0] + (t1[0] - z1) * l10;
    t0[0] = sample_z(random, centre, std::sqrt(g00[0]) * kInverseSigma);
    t1[0] = z1;
    return;
  }
  const std::size_t n = std::size_t{1} << logn;
  const std::size_t hn = n >> 1;
  double* l10 = scratch;
  double* d11 = scratch + n;
  double* z1 = scratch + 2 * n;
  for (std::size_t u = 0; u < hn; ++u) {
    const double inverse = 1.0 / g00[u];
    const double re = g01[u];
    const double im = g01[u + hn];
    l10[u] = re * inverse;
    l10[u + hn] = -im * inverse;
    d11[u] = g11[u] - (re * re + im * im) * inverse;
    d11[u + hn] = 0.0;
  }
  std::memcpy(z1, t1, n * sizeof(double));
  sample_one(random, z1, d11, logn, scratch + 3 * n);
  // t0 += (t1 - z1) l10, then t1 = z1.
  for (std::size_t u = 0; u < hn; ++u) {
    const double dre = t1[u] - z1[u];
    const double dim = t1[u + hn] - z1[u + hn];
    t0[u] += dre * l10[u] - dim * l10[u + hn];
    t0[u + hn] += dre * l10[u + hn] + dim * l10[u];
  }
  std::memcpy(t1, z1, n * sizeof(double));
  sample_one(random, t0, g00, logn, scratch + 3 * n);
}

// One polynomial t against the self-adjoint d, both of degree 2^logn.
void sample_one(RandomSource& random, double* t, const double* d, unsigned logn, double* scratch) {
  if (logn == 0) {
    t[0] = sample_z(random, t[0], std::sqrt(d[0]) * kInverseSigma);
    return;
  }
  const std::size_t n = std::size_t{1} << logn;
  const std::size_t hn = n >> 1;
  double* d0 = scratch;
  double* d1 = scratch + hn;
  double* u0 = scratch + n;
  double* u1 = scratch + n + hn;
  poly_split_fft(d0, d1, d, logn);
  poly_split_fft(u0, u1, t, logn);
  sample_two(random, u0, u1, d0, d1, d0, logn - 1, scratch + 2 * n);
  poly_merge_fft(t, u0, u1, logn);
}

}  // namespace

int sample_z(RandomSource& random, double mu, double isigma) {
  const std::int64_t s = floor_ct(mu);
  const double r = mu - static_cast<double>(s);
  const double dss = isigma * isigma * 0.5;
  const double ccs = isigma * kSigmaMin;
  // Each round accepts with probability above 0.7 for deviations in [sigma_min, sigma_max].
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const int z0 = base_sampler(random);
    const int b = random.next_byte() & 1;
    const int z = b + ((b << 1) - 1) * z0;
    const double offset = static_cast<double>(z) - r;
    const double x = offset * offset * dss - static_cast<double>(z0 * z0) * kInverseTwoSigma0Squared;
    if (ber_exp(random, x, ccs)) return static_cast<int>(s + z);
  }
  throw Failure{Error::internal};
}

void ff_sample(RandomSource& random, double* t0, double* t1, const double* g00, const double* g01, const double* g11,
               unsigned logn, double* scratch) {
  sample_two(random, t0, t1, g00, g01, g11, logn, scratch);
}

}  // namespace fndsa::detail
