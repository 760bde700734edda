// Short addresses, their 22-byte form and the network key rule.
//
// A short address is the RIPEMD-160 digest of the Skein-256 digest of the public key,
// written as 40 hexadecimal digits, ".", and the network suffix. Every function here is pure
// and reports unusable input only as an absent result; the callers word the messages.
#include <cstring>

#include "common/hex.hpp"
#include "common/ripemd160.hpp"
#include "common/skein.hpp"
#include "wallets/address_form.hpp"
#include "wallets/wallet.hpp"

namespace qv {

std::optional<std::uint8_t> network_byte_of_suffix(std::string_view suffix) {
  // Exactly the lowercase or the uppercase suffix: a mixed-case suffix names no network.
  if (suffix == "vqzt" || suffix == "VQZT") return kTestNetworkByte;
  if (suffix == "vqz" || suffix == "VQZ") return kMainNetworkByte;
  return std::nullopt;
}

std::optional<std::string_view> network_suffix(std::uint8_t network_byte) {
  if (network_byte == kTestNetworkByte) return "vqzt";
  if (network_byte == kMainNetworkByte) return "vqz";
  return std::nullopt;
}

std::optional<std::uint8_t> address_frame_network_byte(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != kAddressSize || bytes[20] != '.') return std::nullopt;
  if (!network_suffix(bytes[21])) return std::nullopt;
  return bytes[21];
}

std::optional<AddressTextParts> split_address_text(std::string_view text) {
  const std::size_t dot = text.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const auto network_byte = network_byte_of_suffix(text.substr(dot + 1));
  if (!network_byte) return std::nullopt;
  return AddressTextParts{text.substr(0, dot), *network_byte};
}

AddressBytes address_frame(std::span<const std::uint8_t, kAddressBodySize> body, std::uint8_t network_byte) {
  AddressBytes bytes{};
  std::memcpy(bytes.data(), body.data(), body.size());
  bytes[20] = '.';
  bytes[21] = network_byte;
  return bytes;
}

std::string address_text(std::string_view body_text, std::uint8_t network_byte) {
  return std::string(body_text) + "." + std::string(network_suffix(network_byte).value_or(""));
}

std::optional<AddressBytes> Wallet::short_address_to_bytes(std::string_view text) {
  const auto parts = split_address_text(text);
  if (!parts) return std::nullopt;
  const auto body = hex_decode_array<kAddressBodySize>(parts->body);
  if (!body) return std::nullopt;
  return address_frame(*body, parts->network_byte);
}

std::optional<std::string> Wallet::bytes_to_short_address(std::span<const std::uint8_t> bytes) {
  const auto network_byte = address_frame_network_byte(bytes);
  if (!network_byte) return std::nullopt;
  return address_text(hex_encode(bytes.first(kAddressBodySize)), *network_byte);
}

namespace {

// Length and header, checked before any digest is computed.
bool has_key_shape(std::span<const std::uint8_t> public_key) {
  return public_key.size() == kPublicKeySize && public_key[0] == kPublicKeyHeaderByte;
}

}  // namespace

bool Wallet::has_valid_public_key_bytes(std::span<const std::uint8_t> public_key) {
  return has_key_shape(public_key) && skein_256_digest(public_key)[0] == kNetworkKeyRuleByte;
}

std::optional<AddressBytes> Wallet::public_key_bytes_to_short_address_bytes(std::span<const std::uint8_t> public_key) {
  if (!has_key_shape(public_key)) return std::nullopt;
  const Skein256Digest digest = skein_256_digest(public_key);
  if (digest[0] != kNetworkKeyRuleByte) return std::nullopt;
  // Every wallet this system creates or imports lives on the test network.
  return address_frame(ripemd160_hash_bytes(digest), kTestNetworkByte);
}

std::optional<std::vector<std::uint8_t>> Wallet::normalize_saved_public_key_bytes(std::string_view text) {
  auto decoded = hex_decode(text);
  if (!decoded) return std::nullopt;
  std::vector<std::uint8_t> key = std::move(*decoded);
  // Older saves prefix the key with the byte 0x02.
  if (key.size() == kPublicKeySize + 1 && key[0] == 0x02) key.erase(key.begin());
  else if (key.size() != kPublicKeySize) return std::nullopt;
  if (!has_valid_public_key_bytes(key)) return std::nullopt;
  return key;
}

std::string Wallet::map_byte_to_wallet(std::uint8_t network_byte) {
  if (network_byte == kTestNetworkByte) return "VQZT";
  if (network_byte == kMainNetworkByte) return "VQZ";
  return "";
}

}  // namespace qv
