// Hand-written transaction payloads for the decoder tests: fields are appended one after
// another exactly as a node stores them, so each test states its layout byte by byte
// without going through the wallet's own payload writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/little_endian.hpp"

namespace qv::test {

class PayloadBuilder {
 public:
  explicit PayloadBuilder(std::uint8_t type_code) { bytes_.push_back(type_code); }

  PayloadBuilder& u8(std::uint8_t value) { return integer(value); }
  PayloadBuilder& u16(std::uint16_t value) { return integer(value); }
  PayloadBuilder& u32(std::uint32_t value) { return integer(value); }
  PayloadBuilder& u64(std::uint64_t value) { return integer(value); }
  // A 16-byte integer given as its two 64-bit halves.
  PayloadBuilder& u128(std::uint64_t high, std::uint64_t low) { return u64(low).u64(high); }

  // The text's bytes, filled with spaces up to `width`.
  PayloadBuilder& text(std::string_view text, std::size_t width) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return repeat(' ', width - text.size());
  }
  PayloadBuilder& repeat(std::uint8_t byte, std::size_t count) {
    bytes_.insert(bytes_.end(), count, byte);
    return *this;
  }
  PayloadBuilder& raw(std::vector<std::uint8_t> part) {
    bytes_.insert(bytes_.end(), part.begin(), part.end());
    return *this;
  }
  // The 22-byte address form: 20 body bytes, '.', network byte.
  PayloadBuilder& address(std::uint8_t body_byte, std::uint8_t network = 2, std::uint8_t dot = '.') {
    return repeat(body_byte, 20).u8(dot).u8(network);
  }
  // A vanity name field (right-aligned by the caller) in the 22-byte form.
  PayloadBuilder& vanity(std::string_view name_field, std::uint8_t network = 2) {
    bytes_.insert(bytes_.end(), name_field.begin(), name_field.end());
    return u8('.').u8(network);
  }
  PayloadBuilder& hash(std::uint8_t byte) { return repeat(byte, 32); }
  PayloadBuilder& signature(std::uint8_t byte) { return repeat(byte, 666); }

  std::vector<std::uint8_t> bytes() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }

 private:
  template <typename T>
  PayloadBuilder& integer(T value) {
    append_little_endian(bytes_, value);
    return *this;
  }

  std::vector<std::uint8_t> bytes_;
};

// `part` written `count` times, e.g. the hex form of a field filled with one byte.
inline std::string repeated(std::string_view part, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += part;
  return out;
}

// The short address text of a field built with `PayloadBuilder::address(body_byte, network)`.
inline std::string address_text(std::string_view body_hex_pair, std::string_view suffix = "vqzt") {
  return repeated(body_hex_pair, 20) + "." + std::string(suffix);
}

}  // namespace qv::test
