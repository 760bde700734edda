/*
 * Converts a node's address between text, the system's sockaddr structures and the plain
 * SocketAddress value. Address bytes are copied in network order in both directions, while the
 * port is held in host order and swapped at the sockaddr boundary. Text that parse() cannot read
 * in full, and a sockaddr of another family or of too short a length, give an empty optional
 * instead of a partly filled value.
 */
#include "standalone_tools/connections/socket_address.hpp"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <charconv>
#include <cstring>

namespace qv {

namespace {

// The port after the address: digits only, no sign, at most 65535.
std::optional<std::uint16_t> parse_port(std::string_view text) {
  // Five digits hold at most 99999, so the sum below cannot overflow; "65536" passes here and is
  // refused by the range check after the loop.
  if (text.empty() || text.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

SocketAddress SocketAddress::v4(std::array<std::uint8_t, 4> bytes, std::uint16_t port) {
  SocketAddress result;
  result.family = Family::v4;
  std::memcpy(result.address.data(), bytes.data(), 4);
  result.port = port;
  return result;
}

std::optional<SocketAddress> SocketAddress::parse(std::string_view text) {
  SocketAddress result;
  std::string host;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    // For "[::1]:50050" the bracket is at 4, the colon at 5 and the port starts at 6; "[::1]" has
    // nothing after the bracket and is refused.
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') return std::nullopt;
    host.assign(text.substr(1, close - 1));
    auto port = parse_port(text.substr(close + 2));
    if (!port) return std::nullopt;
    result.port = *port;
    result.family = Family::v6;
    std::string address_part = host;
    const std::size_t percent = host.find('%');
    if (percent != std::string::npos) {
      address_part = host.substr(0, percent);
      const std::string zone = host.substr(percent + 1);
      if (zone.empty()) return std::nullopt;
      unsigned scope = 0;
      auto [end, error] = std::from_chars(zone.data(), zone.data() + zone.size(), scope);
      // Only a zone that is a number to its last character is taken as the scope itself; "2x"
      // stops at the x and is looked up as an interface name.
      if (error == std::errc() && end == zone.data() + zone.size()) {
        result.scope_id = scope;
      } else {
        const unsigned index = if_nametoindex(zone.c_str());
        if (index == 0) return std::nullopt;
        result.scope_id = index;
      }
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, address_part.c_str(), &v6) != 1) return std::nullopt;
    std::memcpy(result.address.data(), &v6, 16);
    return result;
  }
  // Splitting at the last colon turns "::1:80" into the host "::1", which the IPv4 conversion
  // below refuses.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  host.assign(text.substr(0, colon));
  auto port = parse_port(text.substr(colon + 1));
  if (!port) return std::nullopt;
  in_addr v4{};
  // inet_pton accepts only the dotted-quad form of four decimal numbers.
  if (inet_pton(AF_INET, host.c_str(), &v4) != 1) return std::nullopt;
  result.family = Family::v4;
  std::memcpy(result.address.data(), &v4, 4);
  result.port = *port;
  return result;
}

std::optional<SocketAddress> SocketAddress::from_sockaddr(const sockaddr* address, socklen_t length) {
  if (address == nullptr) return std::nullopt;
  SocketAddress result;
  // The length is checked before the copy, so a short structure is not read past its end.
  if (address->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
    sockaddr_in v4;
    std::memcpy(&v4, address, sizeof v4);
    result.family = Family::v4;
    std::memcpy(result.address.data(), &v4.sin_addr, 4);
    result.port = ntohs(v4.sin_port);
    return result;
  }
  if (address->sa_family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
    sockaddr_in6 v6;
    std::memcpy(&v6, address, sizeof v6);
    result.family = Family::v6;
    std::memcpy(result.address.data(), &v6.sin6_addr, 16);
    result.port = ntohs(v6.sin6_port);
    result.scope_id = v6.sin6_scope_id;
    return result;
  }
  return std::nullopt;
}

socklen_t SocketAddress::to_sockaddr(sockaddr_storage& storage) const {
  // Bytes past the family's own structure stay zero; the returned length covers that structure
  // only, as connect() expects.
  std::memset(&storage, 0, sizeof storage);
  if (family == Family::v4) {
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_port = htons(port);
    std::memcpy(&v4.sin_addr, address.data(), 4);
    std::memcpy(&storage, &v4, sizeof v4);
    return sizeof v4;
  }
  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  v6.sin6_port = htons(port);
  v6.sin6_scope_id = scope_id;
  std::memcpy(&v6.sin6_addr, address.data(), 16);
  std::memcpy(&storage, &v6, sizeof v6);
  return sizeof v6;
}

std::string SocketAddress::to_string() const {
  char text[INET6_ADDRSTRLEN] = {};
  std::string result;
  if (family == Family::v4) {
    inet_ntop(AF_INET, address.data(), text, sizeof text);
    result.append(text);
  } else {
    inet_ntop(AF_INET6, address.data(), text, sizeof text);
    result.append("[").append(text);
    // The scope is written as a number, which parse() reads back without an interface lookup, as
    // in "[fe80::1%2]:50050".
    if (scope_id != 0) result.append("%").append(std::to_string(scope_id));
    result.append("]");
  }
  result.append(":").append(std::to_string(port));
  return result;
}

}  // namespace qv
