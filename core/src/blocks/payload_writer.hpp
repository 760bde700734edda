// Writes the fields of a binary transaction payload in order and keeps the first failure.
//
// Each kind's byte writer is the list of its fields in payload order:
//
//   PayloadWriter out(750);
//   out.integer(u.txtype); out.integer(u.time); ...
//   out.short_address(u.sender, "Invalid sender short address");
//   return out.finish();
//
// A field that fails records its message; every later call is skipped, so the message of the
// first failing field in payload order is the one reported, and nothing is returned but the
// message. The buffer is reserved once with the kind's nominal total.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/compact_json.hpp"
#include "common/little_endian.hpp"
#include "common/result.hpp"

namespace qv {

using PayloadBytes = std::vector<std::uint8_t>;

// Width in bytes of the hash and signature fields.
inline constexpr std::size_t kHashFieldSize = 32;
inline constexpr std::size_t kSignatureFieldSize = 666;

class PayloadWriter {
 public:
  explicit PayloadWriter(std::size_t nominal_total) { bytes_.reserve(nominal_total); }

  bool ok() const { return !error_; }

  // Fails the payload with `message` unless `condition` holds.
  void require(bool condition, std::string_view message);

  template <std::integral T>
  void integer(T value) {
    if (ok()) append_little_endian(bytes_, value);
  }
  void integer(UInt128 value);
  void integer(Int128 value) { integer(static_cast<UInt128>(value)); }
  void boolean(bool value) { integer(static_cast<std::uint8_t>(value ? 1 : 0)); }

  void raw(std::span<const std::uint8_t> bytes);
  void text(std::string_view text);
  // A fixed-width text: exactly `width` bytes, else `length_message`.
  void fixed_text(std::string_view text, std::size_t width, std::string_view length_message);
  // The 22-byte form of a short (or vanity) address text, else `message`.
  void short_address(std::string_view text, std::string_view message);
  void vanity_address(std::string_view text, std::string_view message);
  // Hexadecimal text decoded to bytes: a text that does not decode fails with `hex_prefix`
  // followed by the decoder's description; bytes that are not exactly `width` long fail with
  // `length_message`.
  void hex(std::string_view text, std::size_t width, std::string_view hex_prefix, std::string_view length_message);

  // The payload, or the first failure.
  Result<PayloadBytes> finish();

 private:
  PayloadBytes bytes_;
  std::optional<std::string> error_;
};

// Decodes a hexadecimal field: the bytes, or `hex_prefix` and the decoder's description, or
// `length_message` when the bytes are not exactly `width` long.
Result<std::vector<std::uint8_t>> decode_hex_field(std::string_view text, std::size_t width,
                                                   std::string_view hex_prefix, std::string_view length_message);

}  // namespace qv

namespace qv {

// The signature field of kinds 2 to 11: exactly 666 bytes of hexadecimal.
inline void write_signature(PayloadWriter& out, std::string_view signature, std::string_view field = "signature") {
  out.hex(signature, kSignatureFieldSize, "Invalid " + std::string(field) + " hex: ",
          "Invalid " + std::string(field) + " length");
}

}  // namespace qv

namespace qv {

// The hash check with a label of the governance kinds: "Invalid <label> hex: " and the
// decoder's description, or "Invalid <label> byte count" when it is not 32 bytes.
inline void write_labelled_hash(PayloadWriter& out, std::string_view text, std::string_view label,
                                std::size_t width = kHashFieldSize) {
  const std::string prefix = "Invalid " + std::string(label);
  out.hex(text, width, prefix + " hex: ", prefix + " byte count");
}

}  // namespace qv
