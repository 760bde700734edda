/*
 * Builds the encrypted container text that the painter turns into a picture. A random seed becomes
 * the IV text, the plain text is encrypted straight into its place in the container, and the tag
 * is computed over those bytes and put into the gap left for it. The key and tag helpers are
 * shared with decryption, so a change to either affects containers already stored.
 */
#include "encryption/text.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <memory>
#include <vector>

#include "common/base64.hpp"

namespace qv::encryption::text {

SecretBytes normalize_key(std::string_view key) {
  SecretBytes cipher_key(kCipherKeySize);
  // Bytes are counted, not characters: a 20-byte key text gives the same cipher key as its first
  // 16 bytes, even where that cut splits a UTF-8 character.
  const std::size_t taken = key.size() < kCipherKeySize ? key.size() : kCipherKeySize;
  for (std::size_t i = 0; i < taken; ++i) cipher_key.data()[i] = static_cast<std::uint8_t>(key[i]);
  return cipher_key;
}

namespace hmac {
std::array<std::uint8_t, 32> calculate_hmac(std::span<const std::uint8_t> data, std::span<const std::uint8_t> key) {
  std::array<std::uint8_t, 32> tag{};
  unsigned int length = 0;
  // An empty data span may have a null pointer, which HMAC accepts only with length 0.
  static const std::uint8_t nothing = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), data.empty() ? &nothing : data.data(), data.size(),
       tag.data(), &length);
  return tag;
}
}  // namespace hmac

std::optional<std::string> encrypts_with_iv_seed(std::string_view plain, std::string_view key,
                                                 std::span<const std::uint8_t, 10> iv_seed) {
  const SecretBytes cipher_key = normalize_key(key);
  // Ten bytes encode to 16 characters with "==" at the end, exactly one AES block. The characters
  // themselves serve as the IV and are not decoded again.
  const std::string iv_text = base64_encode(std::span<const std::uint8_t>(iv_seed.data(), iv_seed.size()));
  if (iv_text.size() != kIvTextSize) return std::nullopt;

  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  if (!context) return std::nullopt;
  const auto* iv = reinterpret_cast<const unsigned char*>(iv_text.data());
  if (EVP_EncryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, cipher_key.data(), iv) != 1) return std::nullopt;

  // Container: IV text, room for the tag, then the ciphertext.
  const std::size_t padded = (plain.size() / 16 + 1) * 16;
  // Padding adds 1 to 16 bytes, so 20 bytes of text become 32, 32 become 48 and an empty text
  // becomes 16.
  std::vector<std::uint8_t> container(kContainerHeadSize + padded);
  std::copy(iv_text.begin(), iv_text.end(), container.begin());
  unsigned char* out = container.data() + kContainerHeadSize;
  int written = 0;
  int final_written = 0;
  if (EVP_EncryptUpdate(context.get(), out, &written, reinterpret_cast<const unsigned char*>(plain.data()),
                        static_cast<int>(plain.size())) != 1) {
    return std::nullopt;
  }
  if (EVP_EncryptFinal_ex(context.get(), out + written, &final_written) != 1) return std::nullopt;
  // The tag below covers `padded` bytes, so the cipher must have written exactly that many.
  if (static_cast<std::size_t>(written + final_written) != padded) return std::nullopt;

  const auto tag = hmac::calculate_hmac(std::span<const std::uint8_t>(out, padded), cipher_key.span());
  std::copy(tag.begin(), tag.end(), container.begin() + kIvTextSize);
  return base64_encode(container);
}

std::optional<std::string> encrypts(std::string_view plain, std::string_view key) {
  std::array<std::uint8_t, 10> seed{};
  // Without this check a failed generator could leave the seed all zero, and the IV would repeat.
  if (RAND_bytes(seed.data(), static_cast<int>(seed.size())) != 1) return std::nullopt;
  return encrypts_with_iv_seed(plain, key, seed);
}

}  // namespace qv::encryption::text
