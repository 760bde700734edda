// NTRUSolve: the same F and G for the same (f, g), always. Keys of the vectors are completed
// to their own F and G, and pairs from a fixed random sequence to the solutions recorded
// from the solver; a change to the arithmetic that alters a single coefficient shows here.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>

#include "../../fndsa/src/modq.hpp"
#include "../../fndsa/src/ntru_solve.hpp"
#include "../../fndsa/src/signing_key.hpp"
#include "vectors.hpp"

namespace {

using qv::test::fndsa_vectors;
using Coefficients = fndsa::detail::SecretArray<std::int8_t, 512>;

// Each test runs on the portable path and, where the processor has it, the vector path.
class FndsaNtruSolve : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam() && !fndsa::detail::vector_arithmetic_available()) GTEST_SKIP() << "no AVX2 on this processor";
    previous_ = fndsa::detail::use_vector_arithmetic(GetParam());
  }
  void TearDown() override { fndsa::detail::use_vector_arithmetic(previous_); }

 private:
  bool previous_ = false;
};

INSTANTIATE_TEST_SUITE_P(Paths, FndsaNtruSolve, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Vector" : "Portable"; });

TEST_P(FndsaNtruSolve, CompletesEveryVectorKeyToItsOwnBasis) {
  for (std::size_t k = 0; k < fndsa_vectors().keys.size(); ++k) {
    fndsa::detail::DecodedKey key;
    ASSERT_FALSE(fndsa::detail::decode_signing_key(fndsa_vectors().keys[k].signing_key, key).has_value());
    Coefficients F, G;
    ASSERT_TRUE(fndsa::detail::ntru_solve(key.f.data(), key.g.data(), F.data(), G.data())) << "key " << k;
    EXPECT_EQ(F, key.F) << "key " << k;
    EXPECT_EQ(G, key.G) << "key " << k;
  }
}

}  // namespace

namespace {

std::string hex(const unsigned char* bytes, unsigned size) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < size; ++i) out += {digits[bytes[i] >> 4], digits[bytes[i] & 15]};
  return out;
}

// Pairs of a fixed sequence: coefficients of a centred binomial of the given spread, sums
// odd. The widest spread gives solutions that do not fit, so refusals are part of the record;
// the digest covers every F and G found.
TEST_P(FndsaNtruSolve, SolutionsOfAFixedSequenceStayAsRecorded) {
  std::mt19937_64 random(0x5eed2026);
  std::string outcomes;
  EVP_MD_CTX* digest = EVP_MD_CTX_new();
  ASSERT_TRUE(EVP_DigestInit_ex(digest, EVP_sha256(), nullptr));
  for (const int spread : {4, 9, 20, 48}) {
    for (int pair = 0; pair < 6; ++pair) {
      Coefficients f, g, F, G;
      for (auto* p : {&f, &g}) {
        int sum = 0;
        do {
          sum = 0;
          for (auto& c : *p) {
            int v = 0;
            for (int i = 0; i < spread; ++i) v += static_cast<int>(random() & 1) - static_cast<int>(random() & 1);
            c = static_cast<std::int8_t>(v);
            sum += v;
          }
        } while (sum % 2 == 0);
      }
      const bool solved = fndsa::detail::ntru_solve(f.data(), g.data(), F.data(), G.data());
      outcomes += solved ? '1' : '0';
      if (solved) {
        ASSERT_TRUE(EVP_DigestUpdate(digest, F.data(), F.size()));
        ASSERT_TRUE(EVP_DigestUpdate(digest, G.data(), G.size()));
      }
    }
  }
  unsigned char sum[32];
  unsigned size = 0;
  ASSERT_TRUE(EVP_DigestFinal_ex(digest, sum, &size));
  EVP_MD_CTX_free(digest);
  EXPECT_EQ(outcomes, "111111111111111111101110");
  EXPECT_EQ(hex(sum, size), "d59adcb0bf0d5b256fdc7bfda6a5be53a79c8bb35ba86c6e522df135e7794a31");
}

}  // namespace
