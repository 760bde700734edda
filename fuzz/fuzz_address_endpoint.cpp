// Feeds arbitrary text to the address and endpoint parsers. Besides memory safety it checks
// the promises callers rely on: a parsed address converts back to its canonical text and
// parses again to the same bytes, and an endpoint's port lands little-endian after the
// 16-byte address.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/asset_names.hpp"
#include "common/binary_conversions.hpp"
#include "wallets/vanity.hpp"
#include "wallets/wallet.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::span<const std::uint8_t> bytes(data, size);

  // Accepted text need not be canonical itself, so the round trip starts from the decoded bytes:
  // encode them, decode that text, and compare with the first result.
  if (const auto address = qv::Wallet::short_address_to_bytes(text)) {
    const auto canonical = qv::Wallet::bytes_to_short_address(*address);
    check(canonical.has_value());
    check(qv::Wallet::short_address_to_bytes(*canonical) == address);
    check(qv::Wallet::normalize_to_short_address(text) == canonical);
  }
  if (const auto address = qv::Wallet::vanity_address_to_bytes(text)) {
    const auto canonical = qv::Wallet::bytes_to_vanity_address(*address);
    check(canonical.has_value());
    check(qv::Wallet::vanity_address_to_bytes(*canonical) == address);
  }
  // Canonical text must be a fixed point: a second pass returns it unchanged.
  if (const auto vanity = qv::canonical_vanity_address_input(text)) {
    check(qv::Wallet::vanity_address_to_bytes(*vanity).has_value());
    check(qv::canonical_vanity_address_input(*vanity) == vanity);
  }
  // These results are ignored; the calls only run the converters on raw bytes of whatever length
  // the input has.
  qv::Wallet::bytes_to_short_address(bytes);
  qv::Wallet::bytes_to_vanity_address(bytes);
  qv::Wallet::normalize_saved_public_key_bytes(text);

  const auto ip = qv::ip_to_binary(text);
  // An empty result is the refusal, so no other short length may appear.
  check(ip.empty() || ip.size() == qv::kIpAddressSize);
  if (const auto endpoint = qv::ip_port_to_binary(text)) {
    // The last colon is taken because an IPv6 address holds colons too: "[::1]:8080" splits before
    // 8080.
    const std::size_t colon = text.rfind(':');
    check(colon != std::string_view::npos);
    std::string_view port = text.substr(colon + 1);
    if (!port.empty() && port.front() == '+') port.remove_prefix(1);
    // std::stoul throws when there are no digits, so an endpoint accepted without a port number
    // also ends the run.
    const unsigned value = static_cast<unsigned>(std::stoul(std::string(port)));
    // Port 8080 is 0x1F90, so byte 16 must be 0x90 and byte 17 0x1F. A value above 65535 leaves
    // more than a byte after the shift and fails the comparison.
    check((*endpoint)[16] == (value & 0xFF) && (*endpoint)[17] == (value >> 8));
  }
  qv::binary_to_string(bytes);

  if (const auto collateral = qv::padded_loan_collateral_input_or_base(text, "VQZT")) {
    check(collateral->size() == qv::kCollateralNameSize);
  }
  if (const auto asset = qv::padded_normalized_asset_identifier(text)) {
    check(qv::is_canonical_padded_asset_identifier(*asset));
  }
  return 0;
}
