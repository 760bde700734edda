// A node's resolved address: IPv4 or IPv6 with a TCP port.
//
// It is a plain value with a total order so that the request scheduler can key its per-node
// back-off on it, and it converts to and from the operating system's sockaddr forms.
#pragma once

#include <sys/socket.h>

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

struct SocketAddress {
  enum class Family : std::uint8_t { v4, v6 };

  Family family = Family::v4;
  std::array<std::uint8_t, 16> address{};  // network order; an IPv4 address uses the first 4 bytes
  std::uint16_t port = 0;
  std::uint32_t scope_id = 0;  // IPv6 only

  static SocketAddress v4(std::array<std::uint8_t, 4> bytes, std::uint16_t port);
  static SocketAddress loopback_v4(std::uint16_t port) { return v4({127, 0, 0, 1}, port); }

  // The standard notation "a.b.c.d:port" or "[v6]:port", without any name resolution.
  // Nothing else (no white space, no host names, no unbracketed IPv6) is accepted.
  static std::optional<SocketAddress> parse(std::string_view text);

  static std::optional<SocketAddress> from_sockaddr(const sockaddr* address, socklen_t length);
  socklen_t to_sockaddr(sockaddr_storage& storage) const;

  // "127.0.0.1:50050" or "[::1]:50050".
  std::string to_string() const;

  auto operator<=>(const SocketAddress&) const = default;
};

}  // namespace qv
