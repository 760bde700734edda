// Little-endian integers in byte strings, the byte order of every binary format of the
// chain (transaction payloads, node replies, endpoint ports).
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

namespace qv {

// Appends the sizeof(T) bytes of `value`, least significant first.
template <std::integral T>
void append_little_endian(std::vector<std::uint8_t>& out, T value) {
  using U = std::make_unsigned_t<T>;
  U bits = static_cast<U>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    out.push_back(static_cast<std::uint8_t>(bits & 0xFF));
    if constexpr (sizeof(T) > 1) bits = static_cast<U>(bits >> 8);
  }
}

// Writes `value` into the first sizeof(T) bytes of `out`, which must be that long.
template <std::integral T>
constexpr void store_little_endian(std::uint8_t* out, T value) {
  using U = std::make_unsigned_t<T>;
  U bits = static_cast<U>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    out[i] = static_cast<std::uint8_t>(bits & 0xFF);
    if constexpr (sizeof(T) > 1) bits = static_cast<U>(bits >> 8);
  }
}

// Reads sizeof(T) bytes at `in`, least significant first.
template <std::integral T>
constexpr T load_little_endian(const std::uint8_t* in) {
  using U = std::make_unsigned_t<T>;
  U bits = 0;
  for (std::size_t i = sizeof(T); i-- > 0;) {
    if constexpr (sizeof(T) > 1) bits = static_cast<U>(bits << 8);
    bits = static_cast<U>(bits | in[i]);
  }
  return static_cast<T>(bits);
}

// The value at `offset`, or absent when the bytes end before it does.
template <std::integral T>
std::optional<T> read_little_endian(std::span<const std::uint8_t> bytes, std::size_t offset) {
  if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return std::nullopt;
  return load_little_endian<T>(bytes.data() + offset);
}

// Reads a byte string front to back. Every read that would pass the end answers absent and
// leaves the position where it was.
class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  template <std::integral T>
  std::optional<T> read() {
    auto value = read_little_endian<T>(bytes_, position_);
    if (value) position_ += sizeof(T);
    return value;
  }

  // The next `count` bytes.
  std::optional<std::span<const std::uint8_t>> take(std::size_t count) {
    if (remaining() < count) return std::nullopt;
    auto part = bytes_.subspan(position_, count);
    position_ += count;
    return part;
  }

  std::size_t position() const { return position_; }
  std::size_t remaining() const { return bytes_.size() - position_; }
  bool at_end() const { return position_ == bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

}  // namespace qv
