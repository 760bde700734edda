// Signing.
//
// With the basis B = [[g, -f], [G, -F]] (det B = f G - g F = q), the target of a message
// point c is t = (c, 0) B^-1 = (-c F / q, c f / q). The fast Fourier sampler draws an
// integer z near t for the Gram matrix B B*; then s = (t - z) B = (c - z0 g - z1 G,
// z0 f + z1 F) is short and s1 + s2 h = c mod q. s2 is computed exactly modulo q, and s1
// and the norm exactly as the verifier does, so every signature that leaves here verifies.
// A new nonce and new randomness are drawn on every restart.
#include <cmath>
#include <cstring>

#include "codec.hpp"
#include "fft.hpp"
#include "hash_to_point.hpp"
#include "modq.hpp"
#include "random.hpp"
#include "sampler.hpp"
#include "signing_key.hpp"
#include "verify.hpp"

namespace fndsa {
namespace detail {
namespace {

constexpr int kMaxAttempts = 1000;

void small_to_fft(double* out, const std::int8_t* a, bool negate) {
  for (std::size_t j = 0; j < kN; ++j) out[j] = negate ? -static_cast<double>(a[j]) : static_cast<double>(a[j]);
  fft(out, kLogN);
}

void small_to_ntt(std::uint16_t* out, const std::int8_t* a) {
  for (std::size_t j = 0; j < kN; ++j) out[j] = to_modq(a[j]);
  ntt(out);
}

// True when f G - g F is exactly q, from the FFT form of the basis (the product has
// coefficients below 2^23, far inside the exactness of binary64).
bool basis_has_determinant_q(const double* b00, const double* b01, const double* b10, const double* b11,
                             double* scratch) {
  double* det = scratch;
  double* other = scratch + kN;
  std::memcpy(det, b00, kN * sizeof(double));
  poly_mul_fft(det, b11, kLogN);
  std::memcpy(other, b01, kN * sizeof(double));
  poly_mul_fft(other, b10, kLogN);
  poly_sub(det, other, kLogN);
  inverse_fft(det, kLogN);
  bool ok = round_to_integer(det[0]) == static_cast<std::int64_t>(kQ);
  for (std::size_t j = 1; j < kN; ++j) ok &= round_to_integer(det[j]) == 0;
  return ok;
}

}  // namespace
}  // namespace detail

std::optional<Error> sign(std::span<const std::uint8_t> signing_key, std::span<const std::uint8_t> message,
                          std::span<std::uint8_t> signature) {
  using namespace detail;
  if (signature.size() != kSignatureSize) return Error::buffer_size;
  const RoundToNearest rounding;
  try {
    DecodedKey key;
    if (auto error = decode_signing_key(signing_key, key)) return error;
    std::uint8_t verifying_key[kVerifyingKeySize];
    encode_verifying_key(key.h, verifying_key);
    std::uint8_t key_hash[kKeyHashSize];
    hash_verifying_key(verifying_key, key_hash);

    // Basis and Gram matrix in FFT form.
    SecretBuffer<double> work(7 * kN + 2 * kN + ff_sample_scratch(kLogN));
    double* b00 = work.data();
    double* b01 = b00 + kN;
    double* b10 = b01 + kN;
    double* b11 = b10 + kN;
    double* g00 = b11 + kN;
    double* g01 = g00 + kN;
    double* g11 = g01 + kN;
    double* t0 = g11 + kN;
    double* t1 = t0 + kN;
    double* scratch = t1 + kN;
    small_to_fft(b00, key.g.data(), false);
    small_to_fft(b01, key.f.data(), true);
    small_to_fft(b10, key.G.data(), false);
    small_to_fft(b11, key.F.data(), true);
    if (!basis_has_determinant_q(b00, b01, b10, b11, scratch)) return Error::invalid_format;
    poly_norm2_fft(g00, b00, b01, kLogN);
    poly_norm2_fft(g11, b10, b11, kLogN);
    std::memcpy(g01, b00, kN * sizeof(double));
    poly_mul_adj_fft(g01, b10, kLogN);
    std::memcpy(scratch, b01, kN * sizeof(double));
    poly_mul_adj_fft(scratch, b11, kLogN);
    poly_add(g01, scratch, kLogN);

    PolyQ h_ntt = key.h;
    ntt(h_ntt.data());
    SecretArray<std::uint16_t, kN> f_ntt, F_ntt, z0q, z1q;
    small_to_ntt(f_ntt.data(), key.f.data());
    small_to_ntt(F_ntt.data(), key.F.data());

    RandomSource& random = thread_random();
    std::uint8_t nonce[kNonceSize];
    PolyQ c;
    SecretArray<std::int16_t, kN> s2;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
      random.fill(nonce, kNonceSize);
      hash_to_point(c.data(), nonce, key_hash, message);
      for (std::size_t j = 0; j < kN; ++j) t0[j] = static_cast<double>(c[j]);
      fft(t0, kLogN);
      std::memcpy(t1, t0, kN * sizeof(double));
      poly_mul_fft(t0, b11, kLogN);
      poly_scale(t0, 1.0 / kQ, kLogN);
      poly_mul_fft(t1, b01, kLogN);
      poly_scale(t1, -1.0 / kQ, kLogN);

      ff_sample(random, t0, t1, g00, g01, g11, kLogN, scratch);
      inverse_fft(t0, kLogN);
      inverse_fft(t1, kLogN);
      for (std::size_t j = 0; j < kN; ++j) {
        z0q[j] = to_modq(static_cast<std::int32_t>(round_to_integer(t0[j])));
        z1q[j] = to_modq(static_cast<std::int32_t>(round_to_integer(t1[j])));
      }
      // s2 = z0 f + z1 F mod q, centred.
      ntt(z0q.data());
      ntt(z1q.data());
      for (std::size_t j = 0; j < kN; ++j) {
        z0q[j] = static_cast<std::uint16_t>((static_cast<std::uint32_t>(z0q[j]) * f_ntt[j] +
                                             static_cast<std::uint32_t>(z1q[j]) * F_ntt[j]) % kQ);
      }
      inverse_ntt(z0q.data());
      for (std::size_t j = 0; j < kN; ++j) s2[j] = static_cast<std::int16_t>(centred(z0q[j]));

      if (squared_norm_with(s2.data(), c.data(), h_ntt.data()) > kSignatureNormBound) continue;
      if (!compress(s2.data(), kN, signature.data() + 1 + kNonceSize, kSignatureSize - 1 - kNonceSize)) continue;
      signature[0] = 0x30 + kLogN;
      std::memcpy(signature.data() + 1, nonce, kNonceSize);
      return std::nullopt;
    }
    return Error::internal;
  } catch (const Failure& failure) {
    return failure.error;
  }
}

}  // namespace fndsa
