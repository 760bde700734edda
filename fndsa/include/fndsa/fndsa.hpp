// FN-DSA-512: key generation, public key recovery, signing and verification.
//
// Encodings (logn 9):
//   signing key   1281 bytes: 0x59, f and g (6 bits per coefficient), F (8 bits per coefficient);
//   verifying key  897 bytes: 0x09, h = g/f mod q (14 bits per coefficient);
//   signature      666 bytes: 0x39, 40-byte nonce, compressed s2, zero padding.
// Messages are signed in raw mode (no pre-hashing) with an empty context string.
//
// Randomness comes from a per-thread generator seeded from the operating system; every
// function may be called from any number of threads at once. Every buffer that holds
// secret material (f, g, F, G, the signing basis, sampler state) is wiped before release.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace fndsa {

inline constexpr std::size_t kSigningKeySize = 1281;
inline constexpr std::size_t kVerifyingKeySize = 897;
inline constexpr std::size_t kSignatureSize = 666;

enum class Error {
  invalid_format,     // "invalid format"
  invalid_argument,   // "invalid argument"
  buffer_size,        // "buffer size error"
  invalid_signature,  // "invalid signature"
  internal,           // "internal error"
  random_failed,      // "random number generation failed"
};

// The library's own text for `error`.
const char* error_text(Error error);

// A signing key with its verifying key. The signing key bytes are zeroed on destruction.
class KeyPair {
 public:
  KeyPair() = default;
  KeyPair(const KeyPair&) = delete;
  KeyPair& operator=(const KeyPair&) = delete;
  ~KeyPair();

  std::array<std::uint8_t, kSigningKeySize> signing_key{};
  std::array<std::uint8_t, kVerifyingKeySize> verifying_key{};
};

// Decides whether a candidate verifying key is acceptable. It sees only the public key,
// which is fixed by (f, g) before the expensive part of key generation, so a rejection
// there costs little.
using KeyFilter = std::function<bool(std::span<const std::uint8_t, kVerifyingKeySize>)>;

// Makes a fresh key pair. With a filter, candidates are drawn until one is accepted; the
// accepted keys are distributed exactly as full key pairs filtered after the fact.
std::optional<Error> generate_keypair(KeyPair& out, const KeyFilter& accept = {});

// The same search on `threads` threads at once (0: one for every processor this thread may
// run on), each with its own random generator; the filter must be callable from all of them
// at once. The key is distributed exactly as generate_keypair's. Every thread has ended when
// this returns.
std::optional<Error> generate_keypair_parallel(KeyPair& out, const KeyFilter& accept, unsigned threads = 0);

// Decodes `signing_key` and writes its verifying key (897 bytes) to `verifying_key`.
std::optional<Error> public_key_from_signing_key(std::span<const std::uint8_t> signing_key,
                                                 std::span<std::uint8_t> verifying_key);

// Signs `message` (raw mode, empty context) into `signature`, which must be 666 bytes.
std::optional<Error> sign(std::span<const std::uint8_t> signing_key, std::span<const std::uint8_t> message,
                          std::span<std::uint8_t> signature);

// True when `signature` is a valid signature of `message` (raw mode, empty context) under
// `verifying_key`. Decoding is strict: any non-canonical encoding is rejected.
bool verify(std::span<const std::uint8_t> verifying_key, std::span<const std::uint8_t> message,
            std::span<const std::uint8_t> signature);

}  // namespace fndsa
