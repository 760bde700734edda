// Decoding a signing key and rebuilding what it implies: h = g/f and G = h F mod q.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "common.hpp"
#include "modq.hpp"

namespace fndsa::detail {

struct DecodedKey {
  SecretArray<std::int8_t, kN> f, g, F, G;
  PolyQ h;  // public
};

// The two length conditions on (f, g) that every key generator applies:
//   ||(f, g)||^2 < 1.17^2 q (as integers: below 16823) and
//   ||(q f*, q g*) / (f f* + g g*)||^2 < 1.17^2 q.
// Together they bound every Gram-Schmidt norm of the basis by 1.17 sqrt(q), which is what
// keeps the sampler's per-coordinate deviations inside [sigma_min, sigma_max].
inline constexpr std::uint32_t kSmallNormBound = 16823;
bool small_norm_ok(const std::int8_t* f, const std::int8_t* g);
bool orthogonal_norm_ok(const std::int8_t* f, const std::int8_t* g);

// Checks the header (0x59), the length and the coefficient encodings, that (f, g) meets both
// length conditions, that f is invertible mod q and that G lies in [-127, 127]. The key is refused with "invalid format", or
// "invalid argument" for a header of a parameter set that does not exist.
std::optional<Error> decode_signing_key(std::span<const std::uint8_t> bytes, DecodedKey& key);

// 0x09 followed by h in 14-bit packing.
void encode_verifying_key(const PolyQ& h, std::span<std::uint8_t, kVerifyingKeySize> out);

// 0x59, f, g (6 bits each) and F (8 bits); false if a coefficient does not fit.
bool encode_signing_key(const std::int8_t* f, const std::int8_t* g, const std::int8_t* F,
                        std::span<std::uint8_t, kSigningKeySize> out);

}  // namespace fndsa::detail
