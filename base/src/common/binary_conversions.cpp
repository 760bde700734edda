/*
 * Checks text and turns IP addresses and endpoints into fixed-size byte forms. ip_port_to_binary
 * splits its text, has ip_to_binary convert the host and adds the port behind the address. An
 * empty vector from ip_to_binary means failure, which ip_port_to_binary turns into an error text.
 */
#include "common/binary_conversions.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "common/decimal.hpp"
#include "common/little_endian.hpp"
#include "common/utf8.hpp"

namespace qv {

Result<std::string> binary_to_string(std::span<const std::uint8_t> bytes) {
  if (!is_valid_utf8(bytes)) return fail("Invalid UTF-8 Data");
  return std::string(bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> ip_to_binary(std::string_view text) {
  // The C parser stops at a zero byte, so a text holding one must be refused here or
  // "127.0.0.1\0junk" would pass as an address.
  if (text.find('\0') != std::string_view::npos) return {};
  const std::string terminated(text);
  std::vector<std::uint8_t> out(kIpAddressSize, 0);
  in_addr v4{};
  if (::inet_pton(AF_INET, terminated.c_str(), &v4) == 1) {
    // inet_pton leaves s_addr in network order, so a plain copy gives a, b, c, d behind the 12
    // zero bytes.
    std::memcpy(out.data() + 12, &v4.s_addr, 4);
    return out;
  }
  in6_addr v6{};
  if (::inet_pton(AF_INET6, terminated.c_str(), &v6) == 1) {
    std::memcpy(out.data(), v6.s6_addr, kIpAddressSize);
    const bool mapped = std::all_of(out.begin(), out.begin() + 10, [](std::uint8_t b) { return b == 0; }) &&
                        out[10] == 0xFF && out[11] == 0xFF;
    if (mapped) out[10] = out[11] = 0;
    return out;
  }
  return {};
}

Result<EndpointBytes> ip_port_to_binary(std::string_view text) {
  // The last colon, so "[::1]:80" and "::1:80" both split into ::1 and 80.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return fail("Invalid format");
  std::string_view host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const std::vector<std::uint8_t> address = ip_to_binary(host);
  if (address.empty()) return fail("Invalid IP address");
  const auto port = parse_decimal<std::uint16_t>(text.substr(colon + 1));
  if (!port) return fail("Invalid port");
  EndpointBytes out{};
  std::memcpy(out.data(), address.data(), kIpAddressSize);
  store_little_endian<std::uint16_t>(out.data() + kIpAddressSize, *port);
  return out;
}

}  // namespace qv
