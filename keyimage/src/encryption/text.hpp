// The key-image cipher: AES-128-CBC with PKCS#7 padding, authenticated by HMAC-SHA256.
//
// Container, Base64 text of:  IV text (16 ASCII bytes) | tag (32) | ciphertext (n, n % 16 == 0)
// The IV text is the Base64 text of 10 random bytes; its 16 character codes are the CBC
// initialisation vector. The tag is the HMAC of the ciphertext alone. The cipher key is the
// first 16 bytes of the key text's UTF-8, zero-padded: there is no key stretching, so the
// strength of a key image is the strength of the wallet key itself. Stored key images rely
// on every detail here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/secret.hpp"

namespace qv::encryption::text {

inline constexpr std::size_t kCipherKeySize = 16;
inline constexpr std::size_t kIvTextSize = 16;
inline constexpr std::size_t kTagSize = 32;
inline constexpr std::size_t kContainerHeadSize = kIvTextSize + kTagSize;

// The 16-byte AES and HMAC key of a key text.
SecretBytes normalize_key(std::string_view key);

namespace hmac {
// HMAC-SHA256 of `data` under `key`.
std::array<std::uint8_t, 32> calculate_hmac(std::span<const std::uint8_t> data, std::span<const std::uint8_t> key);
}  // namespace hmac

// The container text of `plain` under `key`, with a fresh random IV; absent only when the
// cryptographic library fails.
std::optional<std::string> encrypts(std::string_view plain, std::string_view key);

// As `encrypts`, with the 10 IV seed bytes given: for known-answer checks of the format.
std::optional<std::string> encrypts_with_iv_seed(std::string_view plain, std::string_view key,
                                                 std::span<const std::uint8_t, 10> iv_seed);

}  // namespace qv::encryption::text
