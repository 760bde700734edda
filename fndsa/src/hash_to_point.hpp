// Hashing a message to a point c of Z_q[x]/(x^512 + 1).
#pragma once

#include <cstdint>
#include <span>

#include "common.hpp"

namespace fndsa::detail {

inline constexpr std::size_t kKeyHashSize = 64;

// The first 64 bytes of SHAKE256 of the encoded verifying key.
void hash_verifying_key(std::span<const std::uint8_t, kVerifyingKeySize> verifying_key,
                        std::uint8_t out[kKeyHashSize]);

// c from SHAKE256(nonce || key hash || 0x00 (raw message) || 0x00 (empty context) || message):
// the output read as 16-bit big-endian words, each word below 5q giving one coefficient
// (word mod q), the others skipped.
void hash_to_point(std::uint16_t* c, std::span<const std::uint8_t, kNonceSize> nonce,
                   const std::uint8_t key_hash[kKeyHashSize], std::span<const std::uint8_t> message);

}  // namespace fndsa::detail
