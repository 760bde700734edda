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

// Candidates (f, g) drawn before giving up. Without a filter about 1.5 are needed, under a
// filter passing one key in 256 about 400; a million fail only for a filter that passes
// almost nothing (or a broken random source).
constexpr std::uint32_t kMaxCandidates = 1u << 20;

// Magnitude table of D_{Z, sigma}: threshold[i] = 2^15 P(|z| <= i) for i in [0, 17), so a
// uniform 15-bit u gives |z| = (number of thresholds <= u) and one more bit the sign. This
// 16 bits per coefficient is the precision the key distribution is defined with;
// magnitudes above 17 have probability below 2^-16.
struct CoefficientTable {
  static constexpr int kCount = 17;
  std::int16_t threshold[kCount];

  CoefficientTable() {
    const long double sigma = 1.17L * std::sqrt(12289.0L / 1024.0L);
    long double weight[32];
    long double total = 0;
    for (int i = 0; i < 32; ++i) {
      // Both signs of a non-zero magnitude.
      weight[i] = (i == 0 ? 1 : 2) * std::exp(-static_cast<long double>(i * i) / (2 * sigma * sigma));
      total += weight[i];
    }
    long double cumulative = 0;
    for (int i = 0; i < kCount; ++i) {
      cumulative += weight[i];
      const long double scaled = std::round(cumulative / total * 32768.0L);
      threshold[i] = scaled >= 32767.0L ? std::int16_t{32767} : static_cast<std::int16_t>(scaled);
    }
  }
};

const CoefficientTable& coefficient_table() {
  static const CoefficientTable table;
  return table;
}

// One polynomial with an odd coefficient sum. Every threshold is compared for every
// coefficient (a loop the compiler vectorises), so the time does not depend on the values.
void sample_small(RandomSource& random, std::int8_t* out) {
  const CoefficientTable& table = coefficient_table();
  SecretArray<std::uint16_t, kN> y;
  SecretArray<std::int16_t, kN> u, magnitude;
  // Half of all draws have an odd sum; 256 failures in a row mean a broken generator.
  for (int attempt = 0; attempt < 256; ++attempt) {
    random.fill(reinterpret_cast<std::uint8_t*>(y.data()), sizeof(std::uint16_t) * kN);
    for (std::size_t j = 0; j < kN; ++j) {
      u[j] = static_cast<std::int16_t>(y[j] >> 1);
      magnitude[j] = 0;
    }
    for (int t = 0; t < CoefficientTable::kCount; ++t) {
      const std::int16_t threshold = table.threshold[t];
      for (std::size_t j = 0; j < kN; ++j) magnitude[j] = static_cast<std::int16_t>(magnitude[j] + (u[j] >= threshold));
    }
    int sum = 0;
    for (std::size_t j = 0; j < kN; ++j) {
      const int negative = -static_cast<int>(y[j] & 1);
      out[j] = static_cast<std::int8_t>((magnitude[j] ^ negative) - negative);
      sum += magnitude[j];
    }
    // The sign of a coefficient does not change its parity.
    if (sum & 1) return;
  }
  throw Failure{Error::internal};
}

}  // namespace
}  // namespace detail

std::optional<Error> generate_keypair(KeyPair& out, const KeyFilter& accept) {
  using namespace detail;
  const RoundToNearest rounding;
  try {
    RandomSource& random = thread_random();
    SecretArray<std::int8_t, kN> f, g, F, G;
    PolyQ h;
    std::array<std::uint8_t, kVerifyingKeySize> verifying_key;
    for (std::uint32_t candidate = 0; candidate < kMaxCandidates; ++candidate) {
      sample_small(random, f.data());
      sample_small(random, g.data());
      if (!small_norm_ok(f.data(), g.data())) continue;
      if (!divide_small(h.data(), g.data(), f.data())) continue;
      encode_verifying_key(h, verifying_key);
      if (accept && !accept(verifying_key)) continue;
      if (!orthogonal_norm_ok(f.data(), g.data())) continue;
      if (!ntru_solve(f.data(), g.data(), F.data(), G.data())) continue;
      if (!encode_signing_key(f.data(), g.data(), F.data(), out.signing_key)) continue;
      out.verifying_key = verifying_key;
      return std::nullopt;
    }
    return Error::internal;
  } catch (const Failure& failure) {
    return failure.error;
  }
}

}  // namespace fndsa
