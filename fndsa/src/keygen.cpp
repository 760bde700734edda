// Key generation.
//
// f and g are drawn coefficient by coefficient from a discrete Gaussian of
// sigma = 1.17 sqrt(q / 1024), each polynomial again until its coefficient sum is odd (an
// even resultant could never be coprime with the other). A pair is kept only if
//   ||f||^2 + ||g||^2 < 16823,
//   f is invertible mod q (then h = g / f mod q is the public key),
//   the caller's filter accepts the verifying key,
//   the Gram-Schmidt companion (q f* / (f f* + g g*), q g* / (f f* + g g*)) has squared
//   norm below 1.17^2 q,
//   NTRUSolve finds F, G within [-127, 127].
// Every test is a function of (f, g) alone, so their order does not change which pairs are
// accepted; the cheap ones come first and NTRUSolve, by far the most expensive, last.
#include <cmath>
#include <cstring>

#include "common.hpp"
#include "fft.hpp"
#include "modq.hpp"
#include "ntru_solve.hpp"
#include "random.hpp"
#include "signing_key.hpp"

namespace fndsa {
namespace detail {
namespace {

constexpr std::uint32_t kNormBound = 16823;       // ||(f, g)||^2 < 1.17^2 q, as integers
constexpr double kOrthogonalBound = 16822.4121;  // 1.17^2 q

// Cumulative table of D_{Z, sigma} on [-26, 26] with 32-bit thresholds: a uniform 32-bit y
// gives -26 + (number of thresholds <= y). Beyond |z| = 26 the probabilities are below 2^-32.
struct CoefficientTable {
  static constexpr int kTail = 26;
  static constexpr int kCount = 2 * kTail;
  std::uint32_t threshold[kCount];

  CoefficientTable() {
    const long double sigma = 1.17L * std::sqrt(12289.0L / 1024.0L);
    long double weight[kCount + 1];
    long double total = 0;
    for (int i = 0; i <= kCount; ++i) {
      const long double z = i - kTail;
      weight[i] = std::exp(-(z * z) / (2 * sigma * sigma));
      total += weight[i];
    }
    long double cumulative = 0;
    for (int i = 0; i < kCount; ++i) {
      cumulative += weight[i];
      const long double scaled = std::round(cumulative / total * 4294967296.0L);
      threshold[i] = scaled >= 4294967295.0L ? 0xFFFFFFFFu : static_cast<std::uint32_t>(scaled);
    }
  }
};

const CoefficientTable& coefficient_table() {
  static const CoefficientTable table;
  return table;
}

// One polynomial with an odd coefficient sum. Every threshold is compared for every
// coefficient, so the time does not depend on the values drawn.
void sample_small(RandomSource& random, std::int8_t* out) {
  const CoefficientTable& table = coefficient_table();
  SecretArray<std::uint32_t, kN> y;
  SecretArray<std::uint32_t, kN> count;
  for (;;) {
    random.fill(reinterpret_cast<std::uint8_t*>(y.data()), sizeof(std::uint32_t) * kN);
    count.fill(0);
    for (int t = 0; t < CoefficientTable::kCount; ++t) {
      const std::uint32_t threshold = table.threshold[t];
      for (std::size_t j = 0; j < kN; ++j) count[j] += static_cast<std::uint32_t>(y[j] >= threshold);
    }
    std::uint32_t sum = 0;
    for (std::size_t j = 0; j < kN; ++j) {
      out[j] = static_cast<std::int8_t>(static_cast<int>(count[j]) - CoefficientTable::kTail);
      sum += count[j];
    }
    // The offset 26 * 512 is even, so the parity of the counts is that of the coefficients.
    if (sum & 1) return;
  }
}

std::uint32_t squared_norm(const std::int8_t* f, const std::int8_t* g) {
  std::uint32_t norm = 0;
  for (std::size_t j = 0; j < kN; ++j) norm += static_cast<std::uint32_t>(f[j] * f[j] + g[j] * g[j]);
  return norm;
}

// ||(q f*, q g*) / (f f* + g g*)||^2 = (2 / n) sum over the stored roots of q^2 / (|f|^2 + |g|^2).
bool orthogonal_norm_ok(const std::int8_t* f, const std::int8_t* g) {
  SecretArray<double, kN> fa, ga;
  for (std::size_t j = 0; j < kN; ++j) {
    fa[j] = f[j];
    ga[j] = g[j];
  }
  fft(fa.data(), kLogN);
  fft(ga.data(), kLogN);
  double sum = 0;
  constexpr std::size_t hn = kN / 2;
  for (std::size_t u = 0; u < hn; ++u) {
    const double d = fa[u] * fa[u] + fa[u + hn] * fa[u + hn] + ga[u] * ga[u] + ga[u + hn] * ga[u + hn];
    sum += 1.0 / d;
  }
  const double norm = sum * static_cast<double>(kQ) * static_cast<double>(kQ) * 2.0 / static_cast<double>(kN);
  return norm < kOrthogonalBound;
}

}  // namespace
}  // namespace detail

std::optional<Error> generate_keypair(KeyPair& out, const KeyFilter& accept) {
  using namespace detail;
  try {
    RandomSource& random = thread_random();
    SecretArray<std::int8_t, kN> f, g, F, G;
    PolyQ h;
    std::array<std::uint8_t, kVerifyingKeySize> verifying_key;
    for (;;) {
      sample_small(random, f.data());
      sample_small(random, g.data());
      if (squared_norm(f.data(), g.data()) >= kNormBound) continue;
      if (!divide_small(h.data(), g.data(), f.data())) continue;
      encode_verifying_key(h, verifying_key);
      if (accept && !accept(verifying_key)) continue;
      if (!orthogonal_norm_ok(f.data(), g.data())) continue;
      if (!ntru_solve(f.data(), g.data(), F.data(), G.data())) continue;
      if (!encode_signing_key(f.data(), g.data(), F.data(), out.signing_key)) continue;
      out.verifying_key = verifying_key;
      return std::nullopt;
    }
  } catch (const Failure& failure) {
    return failure.error;
  }
}

}  // namespace fndsa
