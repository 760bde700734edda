// The NTT modulo q: the AVX2 and the portable transforms give the same values, and the whole
// library gives the same answers on either path.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "../../fndsa/src/modq.hpp"
#include "../../fndsa/src/ntt_tables.hpp"
#include "fndsa/fndsa.hpp"
#include "vectors.hpp"

namespace {

using fndsa::detail::PolyQ;
using qv::test::fndsa_vectors;

// Coefficients in these tests stay in [0, kQ - 1]; the largest, 12288, fits the 16-bit elements of
// PolyQ.
constexpr std::uint32_t kQ = 12289;

// Chooses one path for a scope and puts the previous choice back.
class ScopedPath {
 public:
  // use_vector_arithmetic returns the setting it replaces. Restoring it in the destructor also
  // covers a test that an ASSERT leaves early.
  explicit ScopedPath(bool vector) : previous_(fndsa::detail::use_vector_arithmetic(vector)) {}
  ~ScopedPath() { fndsa::detail::use_vector_arithmetic(previous_); }

 private:
  bool previous_;
};

// Inputs that reach the ends of every lane's range as well as random ones.
std::vector<PolyQ> sample_inputs() {
  std::vector<PolyQ> inputs;
  PolyQ p{};
  inputs.push_back(p);  // zero
  p.fill(static_cast<std::uint16_t>(kQ - 1));
  inputs.push_back(p);
  p.fill(0);
  p[0] = 1;
  inputs.push_back(p);  // 1: every value 1
  p.fill(0);
  p[511] = static_cast<std::uint16_t>(kQ - 1);
  inputs.push_back(p);
  for (std::size_t j = 0; j < p.size(); ++j) p[j] = static_cast<std::uint16_t>(j % 2 ? kQ - 1 : 0);
  inputs.push_back(p);
  // A fixed seed repeats the same inputs on each run with a given standard library. With the five
  // patterns above, the list has 205 entries.
  std::mt19937 random(7);
  std::uniform_int_distribution<std::uint32_t> value(0, kQ - 1);
  for (int n = 0; n < 200; ++n) {
    for (auto& c : p) c = static_cast<std::uint16_t>(value(random));
    inputs.push_back(p);
  }
  return inputs;
}

// x^512 + 1 product by schoolbook, for the meaning of the transforms.
PolyQ negacyclic_product(const PolyQ& a, const PolyQ& b) {
  // A sum can reach 512 * 12289^2, about 7.7e10, which overflows 32 bits but is far below the
  // 64-bit limit, so one reduction at the end is enough.
  std::array<std::uint64_t, 512> sum{};
  for (std::size_t i = 0; i < 512; ++i) {
    for (std::size_t j = 0; j < 512; ++j) {
      const std::uint64_t term = static_cast<std::uint64_t>(a[i]) * b[j];
      if (i + j < 512) {
        sum[i + j] += term;
      } else {
        // Since x^512 = -1, a term past the top wraps round with its sign changed. Adding q^2 -
        // term keeps the unsigned sum from going below zero: a[511] = b[1] = 1 adds 151019520 to
        // sum[0], which is 12288 modulo q, that is -1.
        sum[i + j - 512] += static_cast<std::uint64_t>(kQ) * kQ - term;
      }
    }
  }
  PolyQ out;
  for (std::size_t i = 0; i < 512; ++i) out[i] = static_cast<std::uint16_t>(sum[i] % kQ);
  return out;
}

TEST(FndsaNtt, PortableTransformsMultiplyModuloXToThe512PlusOne) {
  const ScopedPath portable(false);
  const auto inputs = sample_inputs();
  // Eleven neighbouring pairs cover the five patterns and seven random inputs. The count is kept
  // low because each schoolbook product takes 512 * 512 steps.
  for (std::size_t n = 0; n + 1 < 12; ++n) {
    PolyQ a = inputs[n], b = inputs[n + 1];
    const PolyQ expected = negacyclic_product(a, b);
    fndsa::detail::ntt(a.data());
    fndsa::detail::ntt(b.data());
    // The output is also the first operand, so this checks in-place use too.
    fndsa::detail::pointwise_mul(a.data(), a.data(), b.data());
    fndsa::detail::inverse_ntt(a.data());
    EXPECT_EQ(a, expected) << "inputs " << n << " and " << n + 1;
  }
}

TEST(FndsaNtt, VectorTransformsGiveThePortableValues) {
  // The avx2 functions are called directly below, past the path switch, so on a processor without
  // AVX2 the test has to stop here.
  if (!fndsa::detail::vector_arithmetic_available()) GTEST_SKIP() << "no AVX2 on this processor";
  const auto inputs = sample_inputs();
  for (std::size_t n = 0; n < inputs.size(); ++n) {
    SCOPED_TRACE("input " + std::to_string(n));
    PolyQ portable = inputs[n], vector = inputs[n];
    fndsa::detail::ntt_portable(portable.data());
    fndsa::detail::avx2::ntt(vector.data());
    // ASSERT rather than EXPECT, because the transformed array is the input of the round trip
    // below.
    ASSERT_EQ(vector, portable);

    // The inverse of the input itself as well as of a transform (both are ordinary inputs).
    PolyQ portable_inverse = inputs[n], vector_inverse = inputs[n];
    fndsa::detail::inverse_ntt_portable(portable_inverse.data());
    fndsa::detail::avx2::inverse_ntt(vector_inverse.data());
    ASSERT_EQ(vector_inverse, portable_inverse);
    // The round trip must return the exact input, so the inverse has to undo any scaling and leave
    // its results in [0, q - 1].
    fndsa::detail::avx2::inverse_ntt(vector.data());
    ASSERT_EQ(vector, inputs[n]);

    // Pairs each input with another one, spread over the list: n = 0 takes 3, n = 29 takes 206 %
    // 205 = 1. Since 7 and 205 share no factor, every input is a partner once; n = 102 meets
    // itself.
    const PolyQ& other = inputs[(n * 7 + 3) % inputs.size()];
    PolyQ portable_product, vector_product;
    fndsa::detail::pointwise_mul_portable(portable_product.data(), inputs[n].data(), other.data());
    fndsa::detail::avx2::pointwise_mul(vector_product.data(), inputs[n].data(), other.data());
    ASSERT_EQ(vector_product, portable_product);
  }
}

TEST(FndsaNtt, EveryPathVerifiesTheVectorsAndSigns) {
  const auto& v = fndsa_vectors();
  const std::vector<std::uint8_t> message(32, 0x5e);
  for (const bool vector : {false, true}) {
    // Uses continue, not GTEST_SKIP, so that the portable pass still counts where AVX2 is absent.
    if (vector && !fndsa::detail::vector_arithmetic_available()) continue;
    SCOPED_TRACE(vector ? "AVX2" : "portable");
    const ScopedPath path(vector);
    for (const auto& sig : v.signatures) EXPECT_TRUE(fndsa::verify(v.keys.at(sig.key).verifying_key, sig.message, sig.signature));
    for (const auto& reject : v.rejects) {
      EXPECT_FALSE(fndsa::verify(v.keys.at(reject.key).verifying_key, reject.message, reject.signature)) << reject.why;
    }
    for (const auto& key : v.keys) {
      std::array<std::uint8_t, fndsa::kVerifyingKeySize> recovered{};
      // An empty optional means success here and in the calls below.
      ASSERT_FALSE(fndsa::public_key_from_signing_key(key.signing_key, recovered).has_value());
      EXPECT_TRUE(std::equal(recovered.begin(), recovered.end(), key.verifying_key.begin(), key.verifying_key.end()));
    }
    // The stored vectors cover verification and key recovery; a fresh pair takes key generation
    // and signing through the chosen path as well.
    fndsa::KeyPair pair;
    ASSERT_FALSE(fndsa::generate_keypair(pair).has_value());
    std::vector<std::uint8_t> signature(fndsa::kSignatureSize);
    ASSERT_FALSE(fndsa::sign(pair.signing_key, message, signature).has_value());
    EXPECT_TRUE(fndsa::verify(pair.verifying_key, message, signature));
  }
}

}  // namespace
