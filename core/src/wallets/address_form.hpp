// The frame shared by short and vanity addresses: the 22-byte form (20-byte body, ".",
// network byte) and the network suffixes of its text forms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "wallets/wallet.hpp"

namespace qv {

inline constexpr std::size_t kAddressSize = 22;
inline constexpr std::size_t kAddressBodySize = 20;

// Network byte of a suffix written exactly in lowercase or exactly in uppercase ("vqzt",
// "VQZT", "vqz", "VQZ"); absent for any other text, a mixed-case one included.
std::optional<std::uint8_t> network_byte_of_suffix(std::string_view suffix);

// Lowercase suffix of a network byte ("vqzt" for 2, "vqz" for 1); absent for other bytes.
std::optional<std::string_view> network_suffix(std::uint8_t network_byte);

// The network byte when `bytes` is 22 bytes long, byte 20 is "." and byte 21 names a network.
std::optional<std::uint8_t> address_frame_network_byte(std::span<const std::uint8_t> bytes);

// An address text split at its last ".": the part before it and the network byte of the
// suffix after it (exact case rules of network_byte_of_suffix); absent without a "." or
// with a suffix that names no network.
struct AddressTextParts {
  std::string_view body;
  std::uint8_t network_byte;
};
std::optional<AddressTextParts> split_address_text(std::string_view text);

// The 22-byte form: `body`, ".", `network_byte`.
AddressBytes address_frame(std::span<const std::uint8_t, kAddressBodySize> body, std::uint8_t network_byte);

// `body_text`, ".", and the lowercase suffix of a network byte already checked to name one.
std::string address_text(std::string_view body_text, std::uint8_t network_byte);

}  // namespace qv
