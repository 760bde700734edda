// Verification: strict decoding of the key and the signature, c = HashToPoint, then
// s1 = c - s2 h mod q (centred) and the bound on ||s1||^2 + ||s2||^2. Integer only and
// deterministic.
#include <cstring>

#include "codec.hpp"
#include "hash_to_point.hpp"
#include "modq.hpp"
#include "verify.hpp"

namespace fndsa {
namespace detail {

// s2 and c are in coefficient form, but h_ntt must already be transformed, so the product with h
// is pointwise. With q = 12289 a centred value is at most 6144 in size, so its square fits 32 bits
// before it joins the 64-bit sum.
std::uint64_t squared_norm_with(const std::int16_t* s2, const std::uint16_t* c, const std::uint16_t* h_ntt) {
  PolyQ product;
  for (std::size_t j = 0; j < kN; ++j) product[j] = to_modq(s2[j]);
  ntt(product.data());
  pointwise_mul(product.data(), product.data(), h_ntt);
  inverse_ntt(product.data());
  std::uint64_t norm = 0;
  for (std::size_t j = 0; j < kN; ++j) {
    // Adding kQ first keeps the difference from going negative before the remainder: c = 3 and
    // product = 5 give 12287, which centres to -2.
    const std::int32_t s1 = centred(static_cast<std::uint16_t>((c[j] + kQ - product[j]) % kQ));
    const std::int32_t v = s2[j];
    norm += static_cast<std::uint64_t>(s1 * s1) + static_cast<std::uint64_t>(v * v);
  }
  return norm;
}

}  // namespace detail

bool verify(std::span<const std::uint8_t> verifying_key, std::span<const std::uint8_t> message,
            std::span<const std::uint8_t> signature) {
  using namespace detail;
  // The sizes come first because the header reads and fixed offsets below rely on them.
  if (verifying_key.size() != kVerifyingKeySize || signature.size() != kSignatureSize) return false;
  if (verifying_key[0] != 0x00 + kLogN || signature[0] != 0x30 + kLogN) return false;
  try {
    PolyQ h;
    if (!decode_modq(verifying_key.data() + 1, kN, h.data())) return false;
    std::int16_t s2[kN];
    if (!decompress(signature.data() + 1 + kNonceSize, kSignatureSize - 1 - kNonceSize, s2, kN)) return false;
    std::uint8_t key_hash[kKeyHashSize];
    hash_verifying_key(verifying_key.first<kVerifyingKeySize>(), key_hash);
    PolyQ c;
    hash_to_point(c.data(), signature.subspan<1, kNonceSize>(), key_hash, message);
    // Transformed in place, as squared_norm_with expects.
    ntt(h.data());
    return squared_norm_with(s2, c.data(), h.data()) <= kSignatureNormBound;
  } catch (const Failure&) {
    // A failure inside the hashing also reads as a rejected signature.
    return false;
  }
}

}  // namespace fndsa
