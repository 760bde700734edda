// Signing: every signature verifies, has the fixed length and canonical encoding, and
// fresh randomness makes two signatures of one message differ.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "../../fndsa/src/codec.hpp"
#include "../../fndsa/src/ntru_solve.hpp"
#include "../../fndsa/src/signing_key.hpp"
#include "fndsa/fndsa.hpp"
#include "vectors.hpp"

namespace {

using qv::test::fndsa_vectors;

std::vector<std::uint8_t> sign_or_fail(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message) {
  std::vector<std::uint8_t> signature(fndsa::kSignatureSize);
  const auto error = fndsa::sign(key, message, signature);
  EXPECT_FALSE(error.has_value()) << fndsa::error_text(*error);
  return signature;
}

TEST(FndsaSign, SignaturesUnderEveryVectorKeyVerify) {
  const std::vector<std::uint8_t> messages[] = {{}, std::vector<std::uint8_t>(32, 0xA5), std::vector<std::uint8_t>(200, 7)};
  for (const auto& key : fndsa_vectors().keys) {
    for (const auto& message : messages) {
      const auto signature = sign_or_fail(key.signing_key, message);
      ASSERT_EQ(signature.size(), 666u);
      EXPECT_EQ(signature[0], 0x39);
      EXPECT_TRUE(fndsa::verify(key.verifying_key, message, signature));
      // Another message or another key must not verify.
      auto other = message;
      other.push_back(1);
      EXPECT_FALSE(fndsa::verify(key.verifying_key, other, signature));
      EXPECT_FALSE(fndsa::verify(fndsa_vectors().keys[(&key - &fndsa_vectors().keys[0] + 1) % 8].verifying_key,
                                 message, signature));
    }
  }
}

TEST(FndsaSign, TwoSignaturesOfOneMessageDiffer) {
  const auto& key = fndsa_vectors().keys[0];
  const std::vector<std::uint8_t> message(32, 0x11);
  const auto first = sign_or_fail(key.signing_key, message);
  const auto second = sign_or_fail(key.signing_key, message);
  EXPECT_NE(first, second);
  // Nonces differ too, not only the sampled vector.
  EXPECT_FALSE(std::equal(first.begin() + 1, first.begin() + 41, second.begin() + 1));
}

TEST(FndsaSign, EncodingIsCanonicalAndNormsLookHonest) {
  // Squared norms of honest signatures cluster near 2 n sigma^2 = 2.81e7; a sampler fault
  // that shifts the distribution shows here long before signatures stop verifying.
  const auto& key = fndsa_vectors().keys[3];
  const std::vector<std::uint8_t> message(32, 0x42);
  double total_abs = 0;
  const int count = 16;
  for (int i = 0; i < count; ++i) {
    const auto signature = sign_or_fail(key.signing_key, message);
    std::array<std::int16_t, 512> s2{};
    ASSERT_TRUE(fndsa::detail::decompress(signature.data() + 41, 625, s2.data(), 512));
    std::array<std::uint8_t, 625> again{};
    ASSERT_TRUE(fndsa::detail::compress(s2.data(), 512, again.data(), again.size()));
    EXPECT_TRUE(std::equal(again.begin(), again.end(), signature.begin() + 41));
    for (auto v : s2) total_abs += std::abs(v);
  }
  // E|s2_i| = sigma sqrt(2/pi) = 132.2 for the continuous Gaussian.
  const double mean_abs = total_abs / (512.0 * count);
  EXPECT_GT(mean_abs, 120.0);
  EXPECT_LT(mean_abs, 145.0);
}

TEST(FndsaSign, RefusesBadKeysAndBuffers) {
  const auto& good = fndsa_vectors().keys[0].signing_key;
  const std::vector<std::uint8_t> message(32, 0);
  std::vector<std::uint8_t> signature(666);
  std::vector<std::uint8_t> short_buffer(665);
  EXPECT_EQ(fndsa::sign(good, message, short_buffer), fndsa::Error::buffer_size);

  struct Case {
    const char* what;
    std::vector<std::uint8_t> key;
    fndsa::Error error;
  };
  std::vector<Case> cases;
  auto with = [&](std::size_t index, std::uint8_t value) {
    auto key = good;
    key[index] = value;
    return key;
  };
  cases.push_back({"empty", {}, fndsa::Error::invalid_format});
  cases.push_back({"one byte short", std::vector<std::uint8_t>(good.begin(), good.end() - 1), fndsa::Error::invalid_format});
  cases.push_back({"public key header", with(0, 0x09), fndsa::Error::invalid_format});
  cases.push_back({"FN-DSA-1024 header", with(0, 0x5A), fndsa::Error::invalid_format});
  cases.push_back({"no such parameter set", with(0, 0x5B), fndsa::Error::invalid_argument});
  // f_0 = -32 (bit pattern 100000) and F_0 = -128 are not encodable values.
  cases.push_back({"forbidden 6-bit value", with(1, static_cast<std::uint8_t>((good[1] & 0x03) | 0x80)), fndsa::Error::invalid_format});
  cases.push_back({"forbidden 8-bit value", with(769, 0x80), fndsa::Error::invalid_format});
  // F changed: G = h F mod q leaves [-127, 127] (or f G - g F is no longer q).
  cases.push_back({"F changed", with(800, static_cast<std::uint8_t>(good[800] ^ 0x21)), fndsa::Error::invalid_format});
  for (const auto& c : cases) {
    EXPECT_EQ(fndsa::sign(c.key, message, signature), c.error) << c.what;
    std::array<std::uint8_t, 897> vk{};
    if (std::string(c.what) != "F changed") {
      EXPECT_EQ(fndsa::public_key_from_signing_key(c.key, vk), c.error) << c.what;
    }
  }
}

TEST(FndsaSign, ErrorTextsAreTheLibrarysOwn) {
  EXPECT_STREQ(fndsa::error_text(fndsa::Error::invalid_format), "invalid format");
  EXPECT_STREQ(fndsa::error_text(fndsa::Error::invalid_argument), "invalid argument");
  EXPECT_STREQ(fndsa::error_text(fndsa::Error::buffer_size), "buffer size error");
  EXPECT_STREQ(fndsa::error_text(fndsa::Error::invalid_signature), "invalid signature");
  EXPECT_STREQ(fndsa::error_text(fndsa::Error::internal), "internal error");
  EXPECT_STREQ(fndsa::error_text(fndsa::Error::random_failed), "random number generation failed");
}

}  // namespace

namespace {

// A signing key with valid encodings, f G - g F = q and every coefficient in range, but a
// basis longer than any key generator accepts.
std::vector<std::uint8_t> long_basis_key() {
  std::mt19937 random(20261216);
  std::uniform_int_distribution<int> coefficient(-9, 9);
  fndsa::detail::SecretArray<std::int8_t, 512> f, g, F, G;
  for (int attempt = 0; attempt < 200; ++attempt) {
    int sum_f = 0, sum_g = 0;
    for (std::size_t i = 0; i < 512; ++i) {
      f[i] = static_cast<std::int8_t>(coefficient(random));
      g[i] = static_cast<std::int8_t>(coefficient(random));
      sum_f += f[i];
      sum_g += g[i];
    }
    if (sum_f % 2 == 0 || sum_g % 2 == 0) continue;
    if (fndsa::detail::small_norm_ok(f.data(), g.data())) continue;
    if (!fndsa::detail::ntru_solve(f.data(), g.data(), F.data(), G.data())) continue;
    std::array<std::uint8_t, 1281> key{};
    if (!fndsa::detail::encode_signing_key(f.data(), g.data(), F.data(), key)) continue;
    std::array<std::uint16_t, 512> h{};
    if (!fndsa::detail::divide_small(h.data(), g.data(), f.data())) continue;
    return {key.begin(), key.end()};
  }
  ADD_FAILURE() << "no long basis found";
  return {};
}

TEST(FndsaSign, RefusesKeysOutsideTheGeneratorsBounds) {
  // Signing with a long basis would give the sampler deviations above its maximum (a
  // negative shift inside it); an f with a tiny orthogonal companion is just as foreign.
  struct Case {
    const char* what;
    std::vector<std::uint8_t> key;
  };
  std::vector<std::uint8_t> unit(1281, 0);
  unit[0] = 0x59;
  // f = 1 (6-bit field 000001 at the start of f), g = 0, F = 0: short, invertible, G = 0.
  unit[1] = 0x04;
  const Case cases[] = {{"long basis with a valid NTRU equation", long_basis_key()},
                        {"f = 1, g = 0: orthogonal companion too long", unit}};
  const std::vector<std::uint8_t> message(32, 1);
  for (const Case& c : cases) {
    std::vector<std::uint8_t> signature(666), vk(897);
    EXPECT_EQ(fndsa::sign(c.key, message, signature), fndsa::Error::invalid_format) << c.what;
    EXPECT_EQ(fndsa::public_key_from_signing_key(c.key, vk), fndsa::Error::invalid_format) << c.what;
  }
}

}  // namespace
