// Verification and public key recovery against the known-answer vectors.
#include <gtest/gtest.h>

#include <array>

#include "../../fndsa/src/hash_to_point.hpp"
#include "../../fndsa/src/signing_key.hpp"
#include "fndsa/fndsa.hpp"
#include "vectors.hpp"

namespace {

using qv::test::fndsa_vectors;
using qv::test::unhex;

TEST(FndsaVectors, EverySigningKeyYieldsItsVerifyingKey) {
  for (const auto& key : fndsa_vectors().keys) {
    std::array<std::uint8_t, fndsa::kVerifyingKeySize> vk{};
    // An empty optional means success; the ASSERT keeps a failed call's buffer from being
    // compared.
    ASSERT_FALSE(fndsa::public_key_from_signing_key(key.signing_key, vk).has_value());
    EXPECT_EQ(std::vector<std::uint8_t>(vk.begin(), vk.end()), key.verifying_key);
  }
}

TEST(FndsaVectors, EverySignatureVerifies) {
  const auto& v = fndsa_vectors();
  // Pins the number of vectors, because a loop over a truncated or empty list would pass without
  // testing anything.
  ASSERT_EQ(v.signatures.size(), 24u);
  for (const auto& sig : v.signatures) {
    EXPECT_TRUE(fndsa::verify(v.keys.at(sig.key).verifying_key, sig.message, sig.signature))
        << "key " << sig.key << ", message of " << sig.message.size() << " bytes";
  }
}

TEST(FndsaVectors, EveryRejectIsRejected) {
  const auto& v = fndsa_vectors();
  // A fixed count here too: an empty list of rejects would look like success.
  ASSERT_EQ(v.rejects.size(), 53u);
  for (const auto& reject : v.rejects) {
    EXPECT_FALSE(fndsa::verify(v.keys.at(reject.key).verifying_key, reject.message, reject.signature)) << reject.why;
  }
}

TEST(FndsaVectors, HashToPointMatchesTheDetailedExample) {
  const auto& detail = fndsa_vectors().details.at("sig_key0_msg32");
  const auto input = unhex(detail.at("hash_input_hex"));
  // nonce (40) || key hash (64) || 0x00 || 0x00 || message.
  ASSERT_GE(input.size(), 106u);
  // The nonce takes bytes 0 to 39 and the key hash 40 to 103, so the two zero bytes sit at 104 and
  // 105 and the message starts at 106.
  EXPECT_EQ(input[104], 0x00);
  EXPECT_EQ(input[105], 0x00);
  std::uint8_t key_hash[64];
  // A span of fixed extent requires the count to match exactly, so the stored key must hold 897
  // bytes.
  fndsa::detail::hash_verifying_key(std::span<const std::uint8_t, 897>(fndsa_vectors().keys[0].verifying_key.data(), 897),
                                    key_hash);
  EXPECT_EQ(std::vector<std::uint8_t>(key_hash, key_hash + 64), unhex(detail.at("shake256_vk_64")));
  // The same hash must also appear inside the recorded input, which ties the two parts of the
  // example together.
  EXPECT_EQ(std::vector<std::uint8_t>(input.begin() + 40, input.begin() + 104), unhex(detail.at("shake256_vk_64")));

  std::array<std::uint16_t, 512> c{};
  // Nonce, key hash and message are passed separately and the two zero bytes are left out, so
  // hash_to_point has to supply them itself for the coefficients to match.
  fndsa::detail::hash_to_point(c.data(), std::span<const std::uint8_t, 40>(input.data(), 40), key_hash,
                               std::span<const std::uint8_t>(input).subspan(106));
  const auto expected = detail.at("c").get<std::vector<int>>();
  // Checked before the loop, which indexes expected without bounds checks.
  ASSERT_EQ(expected.size(), 512u);
  for (std::size_t i = 0; i < 512; ++i) EXPECT_EQ(c[i], expected[i]) << "coefficient " << i;
}

TEST(FndsaVectors, KeyDecodingRebuildsGAndH) {
  const auto& detail = fndsa_vectors().details.at("key0");
  fndsa::detail::DecodedKey key;
  // The key is read below on the assumption that decoding succeeded, so a failure has to end the
  // test here.
  ASSERT_FALSE(fndsa::detail::decode_signing_key(fndsa_vectors().keys[0].signing_key, key).has_value());
  const auto f = detail.at("f").get<std::vector<int>>();
  const auto g = detail.at("g").get<std::vector<int>>();
  const auto F = detail.at("F").get<std::vector<int>>();
  const auto G = detail.at("G_recomputed").get<std::vector<int>>();
  const auto h = detail.at("h").get<std::vector<int>>();
  // The encoded key carries f, g and F; G and h are rebuilt while decoding, so a mismatch in those
  // two alone points at the arithmetic rather than the unpacking. ASSERT stops at the first wrong
  // coefficient instead of printing hundreds. The recorded arrays must hold 512 entries each.
  for (std::size_t i = 0; i < 512; ++i) {
    ASSERT_EQ(key.f[i], f[i]) << i;
    ASSERT_EQ(key.g[i], g[i]) << i;
    ASSERT_EQ(key.F[i], F[i]) << i;
    ASSERT_EQ(key.G[i], G[i]) << i;
    ASSERT_EQ(key.h[i], h[i]) << i;
  }
}

}  // namespace
