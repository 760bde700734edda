// Key pairs under the network key rule, public key recovery, and transaction signatures.
//
// The FN-DSA-512 library does the mathematics; this module fixes how the wallet uses it:
// hexadecimal private keys, the key rule applied to every new key, the message convention
// (an even-length hexadecimal text is signed as the bytes it spells) and the error texts.
// Private key bytes only ever live in wiping holders.
#include <algorithm>

#include "common/hex.hpp"
#include "fndsa/fndsa.hpp"
#include "wallets/wallet.hpp"

namespace qv {
namespace {

// The decoded private key, held where it is wiped on release; absent if not hexadecimal.
std::optional<SecretBytes> decode_private_key(std::string_view private_key_hex) {
  auto bytes = hex_decode(private_key_hex);
  if (!bytes) return std::nullopt;
  return SecretBytes(std::move(*bytes));
}

bool is_even_length_hex(std::string_view text) {
  return text.size() % 2 == 0 && std::all_of(text.begin(), text.end(), is_hex_digit);
}

}  // namespace

Result<KeyPair> Wallet::generate_keypair() {
  // The key rule depends only on the public key, which the library knows before it solves
  // for the rest of the private key, so candidates failing the rule are discarded early.
  // The search runs on every processor the caller may use (about 256 candidates are needed,
  // so it parallelises well) and all its threads have ended when it returns. Accepted keys
  // are distributed exactly as if whole key pairs were drawn until one passed.
  fndsa::KeyPair pair;
  const auto error = fndsa::generate_keypair_parallel(pair, [](std::span<const std::uint8_t, fndsa::kVerifyingKeySize> key) {
    return has_valid_public_key_bytes(key);
  });
  if (error || !has_valid_public_key_bytes(pair.verifying_key)) return fail("Failed to generate FN-DSA key pair");
  KeyPair result;
  result.public_key.assign(pair.verifying_key.begin(), pair.verifying_key.end());
  result.private_key = SecretString(hex_encode(pair.signing_key));
  return result;
}

Result<std::vector<std::uint8_t>> Wallet::regenerate_public_key(std::string_view private_key_hex) {
  const auto private_key = decode_private_key(private_key_hex);
  if (!private_key) return fail("Invalid hex string for private key");
  if (private_key->size() != kPrivateKeySize) {
    return fail("Invalid FN-DSA signing key length. Expected " + std::to_string(kPrivateKeySize) + " bytes, got " +
                std::to_string(private_key->size()) + " bytes.");
  }
  std::vector<std::uint8_t> public_key(kPublicKeySize);
  if (const auto error = fndsa::public_key_from_signing_key(private_key->span(), public_key)) {
    return fail(std::string("Failed to decode the provided FN-DSA private key: ") + fndsa::error_text(*error));
  }
  if (!has_valid_public_key_bytes(public_key)) {
    return fail("FN-DSA public key does not satisfy this network's wallet key rule.");
  }
  return public_key;
}

Result<std::string> Wallet::sign_transaction(std::string_view message, std::string_view private_key_hex) {
  const auto private_key = decode_private_key(private_key_hex);
  if (!private_key) return fail("Failed to decode private key hex");
  if (private_key->size() != kPrivateKeySize) return fail("Failed to decode FN-DSA private key");

  std::vector<std::uint8_t> message_bytes;
  if (is_even_length_hex(message)) {
    message_bytes = *hex_decode(message);
  } else {
    message_bytes.assign(message.begin(), message.end());
  }

  std::vector<std::uint8_t> signature(kSignatureSize);
  if (const auto error = fndsa::sign(private_key->span(), message_bytes, signature)) {
    if (*error == fndsa::Error::invalid_format || *error == fndsa::Error::invalid_argument) {
      return fail("Failed to decode FN-DSA private key");
    }
    // Only a failing random source or an internal fault gets here.
    return fail(std::string("Failed to sign with the FN-DSA private key: ") + fndsa::error_text(*error));
  }
  return hex_encode(signature);
}

bool Wallet::verify_signature(std::span<const std::uint8_t> message, std::span<const std::uint8_t> signature,
                              std::span<const std::uint8_t> public_key) {
  return fndsa::verify(public_key, message, signature);
}

}  // namespace qv
