/*
 * The two hash functions are compared with digests from JSON files and with constants written
 * here. Skein is also fed in pieces, because its hasher buffers input between update calls and its
 * digest must depend only on the bytes, not on how they were cut. Digests are compared as
 * lowercase hex, or directly as Skein256Digest values.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/hex.hpp"
#include "common/json.hpp"
#include "common/ripemd160.hpp"
#include "common/skein.hpp"

namespace qv {
namespace {

Json load_vectors(const std::string& name) {
  std::ifstream in(std::string(QV_TEST_DATA_DIR) + "/" + name);
  // ASSERT_TRUE would not compile here, since it returns without a value.
  EXPECT_TRUE(in) << name;
  return Json::parse(in);
}

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Skein256, PublishedAndComputedVectors) {
  const Json vectors = load_vectors("skein256.json");
  // A minimum count is demanded because an empty list would let the loop pass without comparing
  // anything.
  ASSERT_GE(vectors["vectors"].size(), 30u);
  for (const auto& vector : vectors["vectors"]) {
    const auto message = hex_decode(vector["msg_hex"].get<std::string>());
    ASSERT_TRUE(message);
    EXPECT_EQ(skein_256_hash_data(*message), vector["digest"].get<std::string>())
        << "message of " << message->size() << " bytes";
  }
}

TEST(Skein256, EmptyInputIsTheDigestOfTheEmptyMessage) {
  const std::string digest = skein_256_hash_data(std::string_view());
  EXPECT_EQ(digest, "c8877087da56e072870daa843f176e9453115929094c3a40c463a196c29bf7ba");
  EXPECT_EQ(hex_encode(skein_256_digest(std::string_view())), digest);
}

TEST(Skein256, StreamingGivesTheSameDigestForEverySplit) {
  // Lengths around the 32-byte block edge are where buffering goes wrong.
  std::vector<std::uint8_t> message(200);
  // Multiplying by 7 modulo 256 repeats no value within 200 bytes, so a lost, doubled or swapped
  // byte changes the message.
  for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<std::uint8_t>(i * 7 + 3);
  for (std::size_t length : {0u, 1u, 31u, 32u, 33u, 63u, 64u, 65u, 96u, 200u}) {
    const std::span<const std::uint8_t> whole(message.data(), length);
    const Skein256Digest expected = skein_256_digest(whole);
    // The splits at 0 and at length also pass an empty piece to update, which must change nothing.
    for (std::size_t split = 0; split <= length; ++split) {
      Skein256 hasher;
      hasher.update(whole.first(split));
      hasher.update(whole.subspan(split));
      ASSERT_EQ(hasher.digest(), expected) << "length " << length << " split at " << split;
    }
    Skein256 byte_by_byte;
    // One byte at a time makes the buffer fill through its smallest steps.
    for (std::uint8_t byte : whole) byte_by_byte.update(std::span<const std::uint8_t>(&byte, 1));
    EXPECT_EQ(byte_by_byte.digest(), expected) << "length " << length;
  }
}

TEST(Skein256, DigestLeavesTheHasherUsable) {
  Skein256 hasher;
  hasher.update(std::string_view("abc"));
  EXPECT_EQ(hasher.digest(), skein_256_digest(std::string_view("abc")));
  // digest must work on a copy of the state or restore it: had padding stayed behind, this would
  // not equal the hash of "abcdef".
  hasher.update(std::string_view("def"));
  EXPECT_EQ(hasher.digest(), skein_256_digest(std::string_view("abcdef")));
}

TEST(Ripemd160, PublishedVectors) {
  const Json vectors = load_vectors("ripemd160.json");
  ASSERT_GE(vectors["vectors"].size(), 8u);
  for (const auto& vector : vectors["vectors"]) {
    const std::string message = vector["msg_ascii"].get<std::string>();
    EXPECT_EQ(hex_encode(ripemd160_hash_bytes(bytes_of(message))), vector["digest"].get<std::string>()) << message;
  }
}

TEST(Ripemd160, MillionTimesA) {
  // One million bytes are exactly 15625 blocks of 64, so the padding needs a block of its own.
  const std::vector<std::uint8_t> message(1000000, 'a');
  EXPECT_EQ(hex_encode(ripemd160_hash_bytes(message)), "52783243c1697bdbe16d37f97f68f08325dc1528");
}

}  // namespace
}  // namespace qv
