/*
 * Appends typed fields to one byte buffer and turns the first bad field into the result's error.
 * Checks and decoders set the shared error; from then on the writing methods do nothing, so
 * callers can list their fields without testing each one. finish() hands over either the error or
 * the bytes.
 */
#include "blocks/payload_writer.hpp"

#include "common/hex.hpp"
#include "wallets/wallet.hpp"

namespace qv {

void PayloadWriter::require(bool condition, std::string_view message) {
  // The ok() test keeps an earlier message from being overwritten.
  if (ok() && !condition) error_ = std::string(message);
}

void PayloadWriter::integer(UInt128 value) {
  // Low half first, so the value 1 becomes 01 and then fifteen zero bytes.
  integer(static_cast<std::uint64_t>(value));
  integer(static_cast<std::uint64_t>(value >> 64));
}

void PayloadWriter::raw(std::span<const std::uint8_t> bytes) {
  if (ok()) bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void PayloadWriter::text(std::string_view text) {
  if (ok()) bytes_.insert(bytes_.end(), text.begin(), text.end());
}

void PayloadWriter::fixed_text(std::string_view text, std::size_t width, std::string_view length_message) {
  // On a mismatch the error is already set, so the text() call below appends nothing.
  require(text.size() == width, length_message);
  this->text(text);
}

void PayloadWriter::short_address(std::string_view text, std::string_view message) {
  if (!ok()) return;
  const auto address = Wallet::short_address_to_bytes(text);
  require(address.has_value(), message);
  // require() only records the failure and returns, so the empty result must still be kept from
  // being dereferenced.
  if (address) raw(*address);
}

void PayloadWriter::vanity_address(std::string_view text, std::string_view message) {
  if (!ok()) return;
  const auto address = Wallet::vanity_address_to_bytes(text);
  require(address.has_value(), message);
  if (address) raw(*address);
}

void PayloadWriter::hex(std::string_view text, std::size_t width, std::string_view hex_prefix,
                        std::string_view length_message) {
  if (!ok()) return;
  auto bytes = decode_hex_field(text, width, hex_prefix, length_message);
  if (!bytes) {
    error_ = std::move(bytes.error());
    return;
  }
  raw(*bytes);
}

Result<PayloadBytes> PayloadWriter::finish() {
  // Moves the error or the buffer out, so this has to be the last call on a writer.
  if (error_) return fail(std::move(*error_));
  return std::move(bytes_);
}

Result<std::vector<std::uint8_t>> decode_hex_field(std::string_view text, std::size_t width,
                                                   std::string_view hex_prefix, std::string_view length_message) {
  auto bytes = hex_decode(text);
  if (!bytes) return fail(std::string(hex_prefix) + bytes.error());
  if (bytes->size() != width) return fail(std::string(length_message));
  return bytes;
}

}  // namespace qv
