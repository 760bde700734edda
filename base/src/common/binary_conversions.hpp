// Conversions between text and the byte fields of the node protocol and the transaction
// payload: text fields, 16-byte IP addresses and 18-byte endpoints.
//
// IP address in 16 bytes: an IPv6 address as its 16 bytes in network order; an IPv4 address
// a.b.c.d as 12 zero bytes and then a, b, c, d. An IPv4-mapped IPv6 address (::ffff:a.b.c.d)
// is written like the IPv4 address it maps. Endpoint in 18 bytes: the 16-byte address, then
// the port as 2 bytes, little-endian. Pure functions.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace qv {

inline constexpr std::size_t kIpAddressSize = 16;
inline constexpr std::size_t kEndpointSize = 18;
using EndpointBytes = std::array<std::uint8_t, kEndpointSize>;

// The bytes as text, unchanged (nothing trimmed, zero bytes kept) when they are valid UTF-8,
// otherwise the error "Invalid UTF-8 Data".
Result<std::string> binary_to_string(std::span<const std::uint8_t> bytes);

// The 16-byte form of an IPv4 address (dotted decimal, no leading zeros) or an IPv6 address
// in any standard text form; an empty result when the text is anything else (white space,
// brackets, a zone index or a port included).
std::vector<std::uint8_t> ip_to_binary(std::string_view text);

// The 18-byte form of "<ip>:<port>" (an IPv6 host with or without brackets; the text is
// split at its last ":"), or "Invalid format" (no ":"), "Invalid IP address" (the host is
// judged first) or "Invalid port" (not an optional "+" and digits up to 65535).
Result<EndpointBytes> ip_port_to_binary(std::string_view text);

}  // namespace qv
