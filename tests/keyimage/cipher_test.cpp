/*
 * Checks text encryption under a passphrase, from the Base64 container back to the plain text. The
 * decoded container is 16 bytes of IV text, a 32-byte HMAC tag over the ciphertext, then the
 * AES-CBC ciphertext from byte 48; the offsets in the tests rely on this layout. Decryption checks
 * the format, then the tag, then decrypts. A tag mismatch prints a message, while a malformed
 * container gives an absent result in silence, so several tests capture standard output to tell
 * the two apart.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/base64.hpp"
#include "decryption/text.hpp"
#include "encryption/text.hpp"

namespace enc = qv::encryption::text;
namespace dec = qv::decryption::text;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

const std::string kText = "The quick brown fox jumps over the lazy dog";
const std::string kKey = "correct horse battery staple";

// The offset counts decoded bytes, not Base64 characters. Flipping a bit and encoding again keeps
// the container well formed, so decryption gets past the format checks.
std::string flip_byte(const std::string& container_text, std::size_t offset) {
  auto bytes = *qv::base64_decode(container_text);
  bytes.at(offset) ^= 0x01;
  return qv::base64_encode(bytes);
}

TEST(KeyImageCipher, KnownAnswerMatchesAesCbcAndHmacComputedIndependently) {
  // Expected value made with the openssl command-line tool: key "correct horse ba", IV the
  // 16 characters "AAECAwQFBgcICQ==", HMAC-SHA256 of the ciphertext.
  const std::array<std::uint8_t, 10> seed = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  const auto container = enc::encrypts_with_iv_seed(kText, kKey, seed);
  ASSERT_TRUE(container);
  EXPECT_EQ(*container,
            "QUFFQ0F3UUZCZ2NJQ1E9PfXoq2hbytNIomB39iUF8jWE1X0ouab4jQNr4ubAhWwFQzyufkD+njNDx9uPr/PBBEzZSThHbTzyoGaz2uly"
            "5AvqRgnnEyogx0rYu+RffwH+");
  const auto plain = dec::decrypts(*container, kKey);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->view(), kText);
}

TEST(KeyImageCipher, RoundTripsWithFreshIvs) {
  const auto first = enc::encrypts(kText, kKey);
  const auto second = enc::encrypts(kText, kKey);
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  const auto head = *qv::base64_decode(*first);
  // Ten bytes are three groups of three and one left over, which Base64 writes as 16 characters
  // ending in two padding signs.
  EXPECT_EQ(std::string(head.begin() + 14, head.begin() + 16), "==");  // IV text of 10 bytes
  EXPECT_EQ(dec::decrypts(*first, kKey)->view(), kText);
  EXPECT_EQ(dec::decrypts(*second, kKey)->view(), kText);
  const std::string unicode = "Grüße, 世界! ✓ \xF0\x9F\x94\x91 padded";
  EXPECT_EQ(dec::decrypts(*enc::encrypts(unicode, "ключ"), "ключ")->view(), unicode);
}

TEST(KeyImageCipher, PrivateKeySizedTextGivesA3500CharacterContainer) {
  const std::string private_key(2562, 'a');
  const auto container = enc::encrypts(private_key, kKey);
  ASSERT_TRUE(container);
  // 2562 bytes are padded to 2576, the next multiple of 16. With 48 bytes of IV and tag that makes
  // 2624 = 874 * 3 + 2, so Base64 gives 875 * 4 = 3500 characters with a single padding sign.
  EXPECT_EQ(container->size(), 3500u);
  EXPECT_EQ(container->back(), '=');
  EXPECT_NE((*container)[3498], '=');
}

TEST(KeyImageCipher, KeyIsFirstSixteenBytesZeroPadded) {
  struct Case {
    std::string encrypt_with;
    std::string decrypt_with;
  };
  // Both passphrases of a pair must reduce to the same 16 bytes. The zero bytes are built with a
  // count because a plain literal would end at the first one.
  const Case same_key[] = {
      {"0123456789abcdefXYZ", "0123456789abcdef"},
      {"short", std::string("short") + std::string(11, '\0')},
      {"", std::string(16, '\0')},
      // "é" is two bytes; the sixteenth byte cuts it in half.
      {"0123456789abcdeé", "0123456789abcde\xC3"},
  };
  for (const auto& c : same_key) {
    const auto container = enc::encrypts(kText, c.encrypt_with);
    ASSERT_TRUE(container);
    const auto plain = dec::decrypts(*container, c.decrypt_with);
    ASSERT_TRUE(plain) << c.encrypt_with;
    EXPECT_EQ(plain->view(), kText);
  }
  EXPECT_EQ(enc::normalize_key("").span().size(), 16u);
}

TEST(KeyImageCipher, WrongKeyOrTamperedTagOrCiphertextFailsTheTagCheckLoudly) {
  const auto container = *enc::encrypts(kText, kKey);
  const std::string cases[] = {"", "tag", "ciphertext"};
  for (const auto& which : cases) {
    std::string text = container;
    std::string key = kKey;
    // The change must lie within the first 16 bytes, as later ones don't affect the key.
    if (which.empty()) key = "Correct horse battery staple";
    // Byte 20 falls in the tag, which spans 16 to 47; byte 60 below falls in the ciphertext.
    if (which == "tag") text = flip_byte(container, 20);
    if (which == "ciphertext") text = flip_byte(container, 60);
    CaptureStdout();
    const auto plain = dec::decrypts(text, key);
    EXPECT_EQ(GetCapturedStdout(), "Decryption Failed\n") << which;
    EXPECT_FALSE(plain) << which;
  }
}

TEST(KeyImageCipher, ChangedIvPassesTheTagAndChangesTheSamePlainByte) {
  const auto container = *enc::encrypts(kText, kKey);
  const auto plain = dec::decrypts(flip_byte(container, 3), kKey);
  ASSERT_TRUE(plain);
  std::string expected = kText;
  // In CBC the first plain block is the decrypted block XORed with the IV, and the tag covers the
  // ciphertext alone. Flipping the low bit of IV byte 3 therefore turns the space after "The" into
  // an exclamation mark and leaves the rest as it was.
  expected[3] ^= 0x01;
  EXPECT_EQ(plain->view(), expected);
}

TEST(KeyImageCipher, MalformedContainersAreAbsentAndSilent) {
  const auto container = *enc::encrypts(kText, kKey);
  const auto bytes = *qv::base64_decode(container);
  // One byte less than the 48 that IV and tag need.
  std::vector<std::uint8_t> short_container(bytes.begin(), bytes.begin() + 47);
  // 49 is one more than a multiple of three, so the encoding ends in two padding signs, as the
  // next two cases need. The tag no longer fits the shortened ciphertext, so silence shows that
  // the refusal came before the tag check.
  const std::string odd_tail = qv::base64_encode(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 49));
  std::string nonzero_bits = odd_tail;
  nonzero_bits[nonzero_bits.size() - 3] = 'B';  // 'A' carries zero low bits, 'B' does not
  const std::string cases[] = {
      container.substr(0, 20) + "\n" + container.substr(20),
      odd_tail.substr(0, odd_tail.size() - 1),
      nonzero_bits,
      qv::base64_encode(short_container),
      "not base64!",
  };
  for (const auto& text : cases) {
    CaptureStdout();
    EXPECT_FALSE(dec::decrypts(text, kKey)) << text;
    EXPECT_EQ(GetCapturedStdout(), "") << text;
  }
  // Head with an empty or ragged ciphertext passes only when the tag matches; the AES step
  // then refuses it without a word.
  for (auto ciphertext_length : {0u, 17u}) {
    std::vector<std::uint8_t> forged(bytes.begin(), bytes.begin() + 16);
    std::vector<std::uint8_t> ciphertext(bytes.begin() + 48, bytes.begin() + 48 + ciphertext_length);
    // The tag is computed afresh over the shortened ciphertext with the real key, so the tag check
    // passes and the AES step is reached.
    const auto tag = enc::hmac::calculate_hmac(ciphertext, enc::normalize_key(kKey).span());
    forged.insert(forged.end(), tag.begin(), tag.end());
    forged.insert(forged.end(), ciphertext.begin(), ciphertext.end());
    CaptureStdout();
    EXPECT_FALSE(dec::decrypts(qv::base64_encode(forged), kKey));
    EXPECT_EQ(GetCapturedStdout(), "");
  }
}

TEST(KeyImageCipher, InvalidUtf8PlainBytesComeBackReplaced) {
  const std::string bytes = "valid text \xFF\xFE then more";
  const auto plain = dec::decrypts(*enc::encrypts(bytes, kKey), kKey);
  ASSERT_TRUE(plain);
  // Each of the two invalid bytes becomes its own U+FFFD, three bytes in UTF-8, so the text that
  // comes back is four bytes longer than what went in.
  EXPECT_EQ(plain->view(), "valid text \xEF\xBF\xBD\xEF\xBF\xBD then more");
}

}  // namespace
