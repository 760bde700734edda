#include "wallet_app/transaction_decode/payload_cursor.hpp"

#include <stdexcept>

#include "common/binary_conversions.hpp"
#include "common/hex.hpp"
#include "common/little_endian.hpp"
#include "wallets/wallet.hpp"

namespace qv::transaction_decode {

Result<PayloadCursor> PayloadCursor::open(std::span<const std::uint8_t> rest, std::size_t rest_length) {
  if (rest.size() != rest_length) return fail(std::string(kInvalidByteCount));
  return PayloadCursor(rest);
}

std::span<const std::uint8_t> PayloadCursor::read_bytes(std::size_t width) {
  // Every kind's field widths add up to its rest length, which `open` has checked, so this
  // only fires for a layout that disagrees with its own rest length: a fault of this code,
  // never of the payload. The decoder turns it into an error text rather than reading past
  // the end.
  std::optional<std::span<const std::uint8_t>> field = reader_.take(width);
  if (!field) throw std::logic_error("transaction layout is longer than its byte count");
  return *field;
}

std::uint8_t PayloadCursor::read_u8() { return read_bytes(1)[0]; }
std::uint16_t PayloadCursor::read_u16() { return load_little_endian<std::uint16_t>(read_bytes(2).data()); }
std::uint32_t PayloadCursor::read_u32() { return load_little_endian<std::uint32_t>(read_bytes(4).data()); }
std::uint64_t PayloadCursor::read_u64() { return load_little_endian<std::uint64_t>(read_bytes(8).data()); }

unsigned __int128 PayloadCursor::read_u128() {
  const std::uint64_t low = read_u64();
  const std::uint64_t high = read_u64();
  return (static_cast<unsigned __int128>(high) << 64) | low;
}

std::string PayloadCursor::read_text(std::size_t width) {
  Result<std::string> text = binary_to_string(read_bytes(width));
  // An undecodable field is shown as the converter's own text and the reading goes on.
  return text ? std::move(*text) : std::move(text.error());
}

Result<std::string> PayloadCursor::read_strict_text(std::size_t width, std::string_view message) {
  Result<std::string> text = binary_to_string(read_bytes(width));
  if (!text) return fail(std::string(message));
  return text;
}

std::string PayloadCursor::read_hex(std::size_t width) { return hex_encode(read_bytes(width)); }

Result<std::string> PayloadCursor::read_short_address(std::string_view message) {
  std::optional<std::string> address = Wallet::bytes_to_short_address(read_bytes(22));
  if (!address) return fail(std::string(message));
  return std::move(*address);
}

Result<std::string> PayloadCursor::read_vanity_address(std::string_view message) {
  std::optional<std::string> address = Wallet::bytes_to_vanity_address(read_bytes(22));
  if (!address) return fail(std::string(message));
  return std::move(*address);
}

}  // namespace qv::transaction_decode
