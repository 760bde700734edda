// Skein-256-256 (Skein version 1.3: Threefish-256 with 72 rounds, UBI chaining, output stage).
//
// Every transaction hash is the Skein-256 digest of the unsigned record's compact JSON, and
// every address and key-rule check starts from the Skein-256 digest of a public key. The
// hash uses the standard configuration (schema "SHA3", version 1, 256 output bits, no tree,
// no key) and treats the whole input as one message.
//
// The streaming form gives the same digest however the input is split across `update`
// calls. All functions are pure and safe from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qv {

inline constexpr std::size_t kSkein256DigestSize = 32;
using Skein256Digest = std::array<std::uint8_t, kSkein256DigestSize>;

class Skein256 {
 public:
  Skein256();

  void update(std::span<const std::uint8_t> bytes);
  void update(std::string_view bytes);

  // The digest of everything given so far; the hasher itself is left unchanged, so more
  // input may follow.
  Skein256Digest digest() const;

 private:
  std::array<std::uint64_t, 4> chain_;
  std::array<std::uint8_t, 32> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t position_ = 0;  // message bytes already folded into chain_
  bool first_block_ = true;
};

// The 32 raw digest bytes.
Skein256Digest skein_256_digest(std::span<const std::uint8_t> bytes);
Skein256Digest skein_256_digest(std::string_view bytes);

// The digest as 64 lowercase hexadecimal digits: the text form records carry as `hash`.
std::string skein_256_hash_data(std::span<const std::uint8_t> bytes);
std::string skein_256_hash_data(std::string_view bytes);

}  // namespace qv
