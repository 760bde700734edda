// Message hashing. An XOF is squeezed once per input here, so the output length is chosen
// to cover all but astronomically rare inputs; if it falls short the hash is recomputed
// with more output, whose prefix is the same stream.
#include "hash_to_point.hpp"

#include <vector>

#include "shake.hpp"

namespace fndsa::detail {

void hash_verifying_key(std::span<const std::uint8_t, kVerifyingKeySize> verifying_key,
                        std::uint8_t out[kKeyHashSize]) {
  Shake256 shake;
  shake.absorb(verifying_key);
  shake.squeeze({out, kKeyHashSize});
}

void hash_to_point(std::uint16_t* c, std::span<const std::uint8_t, kNonceSize> nonce,
                   const std::uint8_t key_hash[kKeyHashSize], std::span<const std::uint8_t> message) {
  static constexpr std::uint8_t kModeAndContext[2] = {0x00, 0x00};
  thread_local Shake256 shake;
  // 10 rate blocks: 680 words, where 512 accepted words need about 547.
  // A longer stream is needed with probability below 2^-40 and each doubling squares that;
  // the bound only keeps the loop finite.
  std::size_t length = 1360;
  for (int round = 0; round < 8; ++round) {
    std::vector<std::uint8_t> stream(length);
    shake.reset();
    shake.absorb(nonce);
    shake.absorb({key_hash, kKeyHashSize});
    shake.absorb(kModeAndContext);
    shake.absorb(message);
    shake.squeeze(stream);
    std::size_t count = 0;
    for (std::size_t pos = 0; pos + 1 < length && count < kN; pos += 2) {
      const std::uint32_t w = (static_cast<std::uint32_t>(stream[pos]) << 8) | stream[pos + 1];
      if (w < 5 * kQ) c[count++] = static_cast<std::uint16_t>(w % kQ);
    }
    if (count == kN) return;
    length *= 2;
  }
  throw Failure{Error::internal};
}

}  // namespace fndsa::detail
