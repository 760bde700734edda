// Error texts, the key-pair holder and public key recovery.
#include <openssl/crypto.h>

#include "common.hpp"
#include "signing_key.hpp"

namespace fndsa {

namespace detail {

// A zero size returns before the call, so the pointer of an empty buffer, which may be null, is
// never passed on.
void wipe(void* data, std::size_t size) {
  if (size) OPENSSL_cleanse(data, size);
}

}  // namespace detail

const char* error_text(Error error) {
  switch (error) {
    case Error::invalid_format:
      return "invalid format";
    case Error::invalid_argument:
      return "invalid argument";
    case Error::buffer_size:
      return "buffer size error";
    case Error::invalid_signature:
      return "invalid signature";
    case Error::internal:
      return "internal error";
    case Error::random_failed:
      return "random number generation failed";
  }
  // Reached only by a value outside the enumerators. With no default label above, a compiler can
  // warn when a new enumerator has no case.
  return "internal error";
}

// Only the signing key is secret; the verifying key is public and is left as it is.
KeyPair::~KeyPair() { detail::wipe(signing_key.data(), signing_key.size()); }

std::optional<Error> public_key_from_signing_key(std::span<const std::uint8_t> signing_key,
                                                 std::span<std::uint8_t> verifying_key) {
  using namespace detail;
  // Must come before first<kVerifyingKeySize>(), which requires at least that many elements.
  if (verifying_key.size() != kVerifyingKeySize) return Error::buffer_size;
  const RoundToNearest rounding;
  try {
    DecodedKey key;
    // On a decoding error verifying_key has not been written yet.
    if (auto error = decode_signing_key(signing_key, key)) return error;
    encode_verifying_key(key.h, verifying_key.first<kVerifyingKeySize>());
    return std::nullopt;
  } catch (const Failure& failure) {
    return failure.error;
  }
}

}  // namespace fndsa
