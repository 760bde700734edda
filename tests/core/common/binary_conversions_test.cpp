/*
 * These tests pin how raw bytes become text and how addresses become fixed binary. An address
 * always yields 16 bytes, and an endpoint adds a two-byte port after them. The two parsers fail
 * differently: ip_to_binary returns an empty result, ip_port_to_binary an error text, so each has
 * its own failure test.
 */
#include "common/binary_conversions.hpp"

#include <gtest/gtest.h>

#include "common/hex.hpp"

namespace qv {
namespace {

std::string ip_hex(std::string_view text) { return hex_encode(ip_to_binary(text)); }

TEST(BinaryToString, KeepsValidTextWhole) {
  // The explicit length keeps the embedded NUL and also takes in the literal's own terminator as
  // byte 15.
  const std::string field("VQZT\0 caf\xc3\xa9   ", 15);
  const auto bytes = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(field.data()), field.size());
  EXPECT_EQ(binary_to_string(bytes).value(), field);
  EXPECT_EQ(binary_to_string({}).value(), "");
  const std::uint8_t lone[] = {0xFF};
  EXPECT_EQ(binary_to_string(lone).error(), "Invalid UTF-8 Data");
}

TEST(IpToBinary, Addresses) {
  // An IPv4 address sits behind twelve zero bytes, without the ffff marker, so the mapped
  // spellings below give the same bytes.
  const std::string v4 = "000000000000000000000000" "7f000001";
  EXPECT_EQ(ip_hex("127.0.0.1"), v4);
  EXPECT_EQ(ip_hex("::ffff:127.0.0.1"), v4);
  EXPECT_EQ(ip_hex("::ffff:7f00:1"), v4);
  EXPECT_EQ(ip_hex("::1"), "00000000000000000000000000000001");
  EXPECT_EQ(ip_hex("2001:DB8::8:800:200c:417a"), "20010db80000000000080800200c417a");
  EXPECT_EQ(ip_hex("::"), std::string(32, '0'));
  // An IPv4-compatible address stays as it is; other embedded forms are kept too.
  EXPECT_EQ(ip_hex("::127.0.0.1"), v4);
  EXPECT_EQ(ip_hex("64:ff9b::1.2.3.4"), "0064ff9b000000000000000001020304");
  // Only the ffff prefix is dropped; fffe differs by one bit and must survive.
  EXPECT_EQ(ip_hex("::fffe:1.2.3.4"), "00000000000000000000fffe01020304");
}

TEST(IpToBinary, NotAddresses) {
  for (std::string_view text : std::initializer_list<std::string_view>{"localhost", "127.0.0.1:80", "[::1]", " 127.0.0.1", "127.0.0.1 ", "256.0.0.1",
                                "01.2.3.4", "1.2.3", "1.2.3.4.5", "fe80::1%eth0", "", "1::2::3", "12345::1"}) {
    EXPECT_TRUE(ip_to_binary(text).empty()) << text;
  }
  // A parser working on C strings would stop at the NUL and accept the address in front of it.
  EXPECT_TRUE(ip_to_binary(std::string_view("127.0.0.1\0junk", 14)).empty());
}

TEST(IpPortToBinary, Endpoints) {
  const auto local = ip_port_to_binary("127.0.0.1:50050");
  ASSERT_TRUE(local);
  // The port is little-endian: 50050 is 0xC382, stored as 82 c3.
  EXPECT_EQ(hex_encode(*local), "000000000000000000000000" "7f000001" "82c3");
  // Without brackets the last colon splits off the port, although "::1:8080" is itself a valid
  // IPv6 address.
  EXPECT_EQ(ip_port_to_binary("[::1]:8080").value(), ip_port_to_binary("::1:8080").value());
  EXPECT_EQ(hex_encode(ip_port_to_binary("[::1]:8080").value()), "00000000000000000000000000000001" "901f");
  EXPECT_EQ(ip_port_to_binary("127.0.0.1:+80").value(), ip_port_to_binary("127.0.0.1:80").value());
  // Skipping 32 hex digits passes the 16 address bytes and leaves the port.
  EXPECT_EQ(hex_encode(ip_port_to_binary("1.2.3.4:0").value()).substr(32), "0000");
  EXPECT_EQ(hex_encode(ip_port_to_binary("1.2.3.4:65535").value()).substr(32), "ffff");
}

TEST(IpPortToBinary, Errors) {
  // A missing colon is reported first, then a bad host, then a bad port.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"localhost:50050", "Invalid IP address"},
      {"[127.0.0.1:80", "Invalid IP address"},
      {"[]:80", "Invalid IP address"},
      {":80", "Invalid IP address"},
      {"bad:port", "Invalid IP address"},  // the host is judged before the port
      {"127.0.0.1:", "Invalid port"},
      {"127.0.0.1:65536", "Invalid port"},
      {"127.0.0.1:-1", "Invalid port"},
      {"127.0.0.1:8 0", "Invalid port"},
      {"127.0.0.1:++80", "Invalid port"},
      {"127.0.0.1:+", "Invalid port"},
      {"127.0.0.1: 80", "Invalid port"},
      {"127.0.0.1", "Invalid format"},  // no ":" at all, so no port to split off
      {"no colon here", "Invalid format"},
      {"", "Invalid format"},
  };
  for (const auto& [text, error] : cases) {
    const auto result = ip_port_to_binary(text);
    ASSERT_FALSE(result) << text;
    EXPECT_EQ(result.error(), error) << text;
  }
}

}  // namespace
}  // namespace qv
