// The frame shared by short and vanity addresses: the 22-byte form (20-byte body, ".",
// network byte) and the network suffixes of its text forms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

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

}  // namespace qv
