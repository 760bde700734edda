// Node addresses as the settings and the page give them: "a.b.c.d:port" or "[v6]:port".
// An accepted text prints in the standard form, and that form parses back to the same value.
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "standalone_tools/connections/socket_address.hpp"
#include "fuzz_check.hpp"

using qv::fuzzing::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto address = qv::SocketAddress::parse(text);
  if (!address) return 0;
  const std::string printed = address->to_string();
  const auto again = qv::SocketAddress::parse(printed);
  check(again.has_value() && *again == *address);
  check(again->to_string() == printed);
  sockaddr_storage storage{};
  const socklen_t length = address->to_sockaddr(storage);
  const auto back = qv::SocketAddress::from_sockaddr(reinterpret_cast<const sockaddr*>(&storage), length);
  check(back.has_value() && *back == *address);
  return 0;
}
