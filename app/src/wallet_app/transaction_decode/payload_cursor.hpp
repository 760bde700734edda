// Reading the fixed-width fields of one transaction kind from the bytes after the type code.
//
// A kind's reader first opens the cursor with the kind's exact rest length: a payload one
// byte short or long is refused before any field is looked at, so no read can run short.
// It then reads its fields in layout order, converting each as soon as it is read, and
// stops at the first field that fails; that is what fixes which message a payload with
// several bad fields reports.
//
// Conversions:
// - integers are little-endian and every bit pattern is a value (signed kinds take the
//   unsigned bits as two's complement);
// - text fields keep every byte, trailing spaces and NUL characters included, when they are
//   valid UTF-8, and become "Invalid UTF-8 Data" otherwise (never an error);
// - hashes and signatures become lowercase hexadecimal;
// - address fields must be the 22-byte address form of a short (or vanity) address, or the
//   reader fails with the field's own message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/little_endian.hpp"
#include "common/result.hpp"

namespace qv::transaction_decode {

inline constexpr std::string_view kInvalidByteCount = "Invalid Byte Count";

class PayloadCursor {
 public:
  // The cursor at the first byte of `rest`, or "Invalid Byte Count" unless `rest` holds
  // exactly `rest_length` bytes.
  static Result<PayloadCursor> open(std::span<const std::uint8_t> rest, std::size_t rest_length);

  std::uint8_t read_u8();
  std::uint16_t read_u16();
  std::uint32_t read_u32();
  std::uint64_t read_u64();
  unsigned __int128 read_u128();

  // The next `width` bytes, unconverted.
  std::span<const std::uint8_t> read_bytes(std::size_t width);
  // The text rule: the bytes as text when valid UTF-8, else "Invalid UTF-8 Data".
  std::string read_text(std::size_t width);
  // Strict text: the bytes as text when valid UTF-8, else `message`.
  Result<std::string> read_strict_text(std::size_t width, std::string_view message);
  // The hex rule, for hashes and signatures.
  std::string read_hex(std::size_t width);
  // The 22-byte form of a short address as its text, or `message`.
  Result<std::string> read_short_address(std::string_view message);
  // The 22-byte form of a vanity address as its text, or `message`.
  Result<std::string> read_vanity_address(std::string_view message);

  bool at_end() const { return reader_.at_end(); }

 private:
  explicit PayloadCursor(std::span<const std::uint8_t> rest) : reader_(rest) {}

  ByteReader reader_;
};

}  // namespace qv::transaction_decode
