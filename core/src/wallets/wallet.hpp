// `Wallet`: an unlocked wallet, and the plain functions grouped under it (address forms,
// the network key rule, key pairs and signatures). The functions take no wallet value.
//
// The address functions live in address.cpp and vanity.cpp, the key and signature
// functions in keys.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "common/secret.hpp"

namespace qv {

// The 22-byte address form used by every binary format: 20-byte body, '.', network byte.
using AddressBytes = std::array<std::uint8_t, 22>;

// Network bytes carried in the last byte of the 22-byte address form.
inline constexpr std::uint8_t kTestNetworkByte = 2;
inline constexpr std::uint8_t kMainNetworkByte = 1;

// First byte of every FN-DSA-512 public key encoding (logn = 9).
inline constexpr std::uint8_t kPublicKeyHeaderByte = 0x09;

// The network key rule: a public key belongs to the network only when the first byte of the
// Skein-256 digest of its 897 bytes equals this value. Key generation keeps drawing keys
// until one passes, and every check (unlock, import, node handshake) uses the same value.
inline constexpr std::uint8_t kNetworkKeyRuleByte = 0x2A;

struct SavedWallet;
struct CreatedWallet;

inline constexpr std::size_t kPublicKeySize = 897;
inline constexpr std::size_t kPrivateKeySize = 1281;
inline constexpr std::size_t kSignatureSize = 666;

// A fresh key pair: the 897 public key bytes and the private key as 2562 lowercase
// hexadecimal digits.
struct KeyPair {
  std::vector<std::uint8_t> public_key;
  SecretString private_key;
};

struct Wallet {
  std::string short_address;
  std::string public_key;   // lowercase hexadecimal
  SecretString private_key;  // lowercase hexadecimal
  std::optional<std::string> vanity_address;
  SecretString encryption_key;  // the wallet key that decrypts the key image

  // --- Short addresses and the network key rule (address.cpp) ---
  static std::optional<AddressBytes> short_address_to_bytes(std::string_view text);
  static std::optional<std::string> bytes_to_short_address(std::span<const std::uint8_t> bytes);
  static std::optional<AddressBytes> public_key_bytes_to_short_address_bytes(std::span<const std::uint8_t> public_key);
  static bool has_valid_public_key_bytes(std::span<const std::uint8_t> public_key);
  static std::optional<std::vector<std::uint8_t>> normalize_saved_public_key_bytes(std::string_view text);
  static std::string map_byte_to_wallet(std::uint8_t network_byte);

  // --- Vanity addresses (vanity.cpp) ---
  static std::optional<std::array<std::uint8_t, 20>> sanitize_vanity_address_bytes(std::span<const std::uint8_t> field);
  static std::optional<AddressBytes> vanity_address_to_bytes(std::string_view text);
  static std::optional<std::string> bytes_to_vanity_address(std::span<const std::uint8_t> bytes);
  static std::optional<std::string> normalize_to_short_address(std::string_view text);

  // --- Key pairs and signatures (keys.cpp) ---
  static Result<KeyPair> generate_keypair();
  static Result<std::vector<std::uint8_t>> regenerate_public_key(std::string_view private_key_hex);
  // Signs `message` (an even-length hexadecimal text is signed as its bytes) and answers the
  // 1332-digit lowercase hexadecimal signature.
  static Result<std::string> sign_transaction(std::string_view message, std::string_view private_key_hex);
  // True when `signature` (666 bytes) is a valid FN-DSA-512 signature of `message` under
  // `public_key` (897 bytes).
  static bool verify_signature(std::span<const std::uint8_t> message, std::span<const std::uint8_t> signature,
                               std::span<const std::uint8_t> public_key);

  // --- Wallet files (wallet_file.cpp; SavedWallet and CreatedWallet in wallet_file.hpp) ---
  // A new key pair under the network key rule, its private key encrypted with
  // `template_wallet.encryption_key` into a key image. Reads nothing else of the template.
  static Result<CreatedWallet> create_wallet(const Wallet& template_wallet);
  // Unlocks the wallet file at `path` with `wallet_key` (used exactly as given) and proves
  // that private key, public key and short address belong together and to this network.
  static Result<Wallet> private_key_from_wallet(std::string_view wallet_key, const std::filesystem::path& path);
};

}  // namespace qv
