// Decoding and verification of FN-DSA-512 signatures and public keys from hostile bytes.
//
// Input layout: 897 bytes of public key, 666 bytes of signature, the rest is the message
// (shorter inputs are padded with zeros). Verification must never crash or read out of
// bounds, must reject every signature that is not canonically encoded, and must accept a
// signature only if re-encoding its s2 gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fndsa/fndsa.hpp"
#include "../fndsa/src/codec.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> key(fndsa::kVerifyingKeySize, 0);
  std::vector<std::uint8_t> signature(fndsa::kSignatureSize, 0);
  std::size_t pos = 0;
  for (std::size_t i = 0; i < key.size() && pos < size; ++i) key[i] = data[pos++];
  for (std::size_t i = 0; i < signature.size() && pos < size; ++i) signature[i] = data[pos++];
  const std::vector<std::uint8_t> message(data + pos, data + size);

  // Any lengths, also the truncated ones.
  (void)fndsa::verify(std::span(key).first(size < key.size() ? size : key.size()), message, signature);
  const bool accepted = fndsa::verify(key, message, signature);

  // Decoding alone: what decodes must re-encode to the same bytes.
  std::int16_t s2[512];
  if (fndsa::detail::decompress(signature.data() + 41, 625, s2, 512)) {
    std::uint8_t again[625];
    if (!fndsa::detail::compress(s2, 512, again, sizeof again)) std::abort();
    for (std::size_t i = 0; i < sizeof again; ++i) {
      if (again[i] != signature[41 + i]) std::abort();
    }
  } else if (accepted) {
    std::abort();
  }
  std::uint16_t h[512];
  if (!fndsa::detail::decode_modq(key.data() + 1, 512, h) && accepted) std::abort();
  return 0;
}
