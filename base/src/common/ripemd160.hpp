// RIPEMD-160, the digest that turns the Skein-256 digest of a public key into the 20-byte
// body of a short address. Pure and safe from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace qv {

inline constexpr std::size_t kRipemd160DigestSize = 20;
using Ripemd160Digest = std::array<std::uint8_t, kRipemd160DigestSize>;

Ripemd160Digest ripemd160_hash_bytes(std::span<const std::uint8_t> bytes);

}  // namespace qv
