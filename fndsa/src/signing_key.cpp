// Signing-key codec. G is not stored: since f G - g F = q, G = g F / f mod q, and the
// centred value is G itself when every coefficient lies in [-127, 127].
#include "signing_key.hpp"

#include <algorithm>

#include "codec.hpp"
#include "fft.hpp"

namespace fndsa::detail {

bool small_norm_ok(const std::int8_t* f, const std::int8_t* g) {
  std::uint32_t norm = 0;
  for (std::size_t j = 0; j < kN; ++j) norm += static_cast<std::uint32_t>(f[j] * f[j] + g[j] * g[j]);
  return norm < kSmallNormBound;
}

// ||(q f*, q g*) / (f f* + g g*)||^2 = (2 / n) sum over the stored roots of q^2 / (|f|^2 + |g|^2).
// A root where f and g both vanish gives an infinite sum, which fails the test.
bool orthogonal_norm_ok(const std::int8_t* f, const std::int8_t* g) {
  constexpr double kBound = 16822.4121;  // 1.17^2 q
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
  return norm < kBound;
}

std::optional<Error> decode_signing_key(std::span<const std::uint8_t> bytes, DecodedKey& key) {
  if (bytes.empty()) return Error::invalid_format;
  const unsigned header = bytes[0];
  if ((header & 0xF0) != 0x50) return Error::invalid_format;
  const unsigned logn = header & 0x0F;
  // Only logn 9 (FN-DSA-512) and 10 (FN-DSA-1024) name a parameter set; this library
  // handles the first.
  if (logn != 9 && logn != 10) return Error::invalid_argument;
  if (logn != kLogN || bytes.size() != kSigningKeySize) return Error::invalid_format;
  const std::uint8_t* p = bytes.data() + 1;
  if (!decode_small(p, kN, 6, key.f.data()) || !decode_small(p + 384, kN, 6, key.g.data()) ||
      !decode_small(p + 768, kN, 8, key.F.data())) {
    return Error::invalid_format;
  }
  // A key outside these bounds did not come from a key generator, and signing with it would
  // drive the sampler outside the range its arithmetic is defined for.
  if (!small_norm_ok(key.f.data(), key.g.data()) || !orthogonal_norm_ok(key.f.data(), key.g.data())) {
    return Error::invalid_format;
  }
  SecretArray<std::uint16_t, kN> f_inverse;
  if (!divide_small(key.h.data(), key.g.data(), key.f.data(), f_inverse.data())) return Error::invalid_format;
  // G = h F mod q.
  SecretArray<std::uint16_t, kN> G;
  SecretArray<std::uint16_t, kN> h_ntt;
  std::copy(key.h.begin(), key.h.end(), h_ntt.begin());
  ntt(h_ntt.data());
  for (std::size_t j = 0; j < kN; ++j) G[j] = to_modq(key.F[j]);
  ntt(G.data());
  pointwise_mul(G.data(), G.data(), h_ntt.data());
  inverse_ntt(G.data());
  std::uint32_t out_of_range = 0;
  for (std::size_t j = 0; j < kN; ++j) {
    const std::int32_t v = centred(G[j]);
    out_of_range |= static_cast<std::uint32_t>(v < -127 || v > 127);
    key.G[j] = static_cast<std::int8_t>(v);
  }
  if (out_of_range) return Error::invalid_format;
  return std::nullopt;
}

void encode_verifying_key(const PolyQ& h, std::span<std::uint8_t, kVerifyingKeySize> out) {
  out[0] = 0x00 + kLogN;
  encode_modq(h.data(), kN, out.data() + 1);
}

bool encode_signing_key(const std::int8_t* f, const std::int8_t* g, const std::int8_t* F,
                        std::span<std::uint8_t, kSigningKeySize> out) {
  out[0] = 0x50 + kLogN;
  std::uint8_t* p = out.data() + 1;
  return encode_small(f, kN, 6, p) && encode_small(g, kN, 6, p + 384) && encode_small(F, kN, 8, p + 768);
}

}  // namespace fndsa::detail
