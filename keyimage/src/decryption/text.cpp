/*
 * Opens a container text in the reverse of the order it was built in. The key text becomes the
 * 16-byte cipher key, the Base64 is undone, and the bytes are cut into IV, tag and ciphertext. The
 * tag decides whether AES runs at all, and the padding then fixes the length of the plain text.
 */
#include "decryption/text.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstdio>
#include <memory>

#include "common/base64.hpp"
#include "common/utf8.hpp"
#include "encryption/text.hpp"

namespace qv::decryption::text {

using encryption::text::kContainerHeadSize;
using encryption::text::kIvTextSize;
using encryption::text::kTagSize;

std::optional<SecretString> decrypts(std::string_view container_text, std::string_view key) {
  const SecretBytes cipher_key = encryption::text::normalize_key(key);
  auto decoded = base64_decode(container_text);
  // The cuts below need 48 bytes; a container of exactly 48 has an empty ciphertext and is refused
  // only after the tag check.
  if (!decoded || decoded->size() < kContainerHeadSize) return std::nullopt;
  const std::span<const std::uint8_t> container(*decoded);
  const auto iv = container.subspan(0, kIvTextSize);
  const auto stored_tag = container.subspan(kIvTextSize, kTagSize);
  const auto ciphertext = container.subspan(kContainerHeadSize);

  const auto expected_tag = encryption::text::hmac::calculate_hmac(ciphertext, cipher_key.span());
  if (CRYPTO_memcmp(expected_tag.data(), stored_tag.data(), kTagSize) != 0) {
    std::fputs("Decryption Failed\n", stdout);
    std::fflush(stdout);
    return std::nullopt;
  }
  if (ciphertext.empty() || ciphertext.size() % 16 != 0) return std::nullopt;

  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  if (!context) return std::nullopt;
  if (EVP_DecryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, cipher_key.data(), iv.data()) != 1) {
    return std::nullopt;
  }
  // OpenSSL may write up to one block more than its input during an update, hence the 16 spare
  // bytes.
  SecretBytes plain(ciphertext.size() + 16);
  int written = 0;
  int final_written = 0;
  if (EVP_DecryptUpdate(context.get(), plain.data(), &written, ciphertext.data(), static_cast<int>(ciphertext.size())) !=
      1) {
    return std::nullopt;
  }
  if (EVP_DecryptFinal_ex(context.get(), plain.data() + written, &final_written) != 1) return std::nullopt;
  // For a 20-byte text the ciphertext is 32 bytes: the update writes 16 and holds back the last
  // block, the final step strips the padding and writes 4.
  const std::size_t length = static_cast<std::size_t>(written + final_written);
  const std::string_view bytes(reinterpret_cast<const char*>(plain.data()), length);
  // Valid text (the usual case) is taken over without an intermediate copy of the secret.
  if (is_valid_utf8(bytes)) return SecretString(bytes);
  return SecretString(utf8_lossy(bytes));
}

}  // namespace qv::decryption::text
