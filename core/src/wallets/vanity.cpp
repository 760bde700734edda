/*
 * Converts vanity addresses between text and the 22-byte frame, and builds the canonical text from
 * a typed name. Both conversion directions pass the 20-byte name field through the same check,
 * which lowercases the letters and keeps the leading white space byte for byte. The typed-input
 * path is more lenient because it trims the name and writes the padding itself.
 */
#include "wallets/vanity.hpp"

#include <algorithm>

#include "common/text.hpp"
#include "wallets/address_form.hpp"
#include "wallets/wallet.hpp"

namespace qv {
namespace {

constexpr std::size_t kNameFieldSize = 20;

// The white space a name field may begin with; it is kept as it stands.
constexpr bool is_ascii_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::optional<std::string> canonical_vanity_address_input(std::string_view text) {
  text = trim_white_space(text);
  // Splitting at the last dot leaves an earlier one in the name, where the letter check refuses
  // it: "a.b.vqz" is absent.
  const std::size_t dot = text.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string suffix = ascii_lowercase(trim_white_space(text.substr(dot + 1)));
  if (suffix != "vqzt" && suffix != "vqz") return std::nullopt;
  const std::string_view name = trim_white_space(text.substr(0, dot));
  if (name.empty() || name.size() > kNameFieldSize) return std::nullopt;
  if (!std::all_of(name.begin(), name.end(), is_ascii_letter)) return std::nullopt;
  // The length check above keeps this subtraction from wrapping. " Alice . VQZ" becomes 15 spaces,
  // "alice" and ".vqz".
  return std::string(kNameFieldSize - name.size(), ' ') + ascii_lowercase(name) + "." + suffix;
}

std::optional<std::array<std::uint8_t, 20>> Wallet::sanitize_vanity_address_bytes(std::span<const std::uint8_t> field) {
  if (field.size() != kNameFieldSize) return std::nullopt;
  std::size_t start = 0;
  while (start < field.size() && is_ascii_white_space(static_cast<char>(field[start]))) ++start;
  // A field of white space alone holds no name. From `start` on only letters pass, so a space
  // inside or after the name is refused.
  if (start == field.size()) return std::nullopt;
  std::array<std::uint8_t, 20> out{};
  for (std::size_t i = 0; i < field.size(); ++i) {
    const char c = static_cast<char>(field[i]);
    if (field[i] >= 0x80) return std::nullopt;
    if (i >= start && !is_ascii_letter(c)) return std::nullopt;
    out[i] = static_cast<std::uint8_t>(ascii_to_lower(c));
  }
  return out;
}

std::optional<AddressBytes> Wallet::vanity_address_to_bytes(std::string_view text) {
  const auto parts = split_address_text(text);
  if (!parts) return std::nullopt;
  const auto field = sanitize_vanity_address_bytes(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(parts->body.data()), parts->body.size()));
  if (!field) return std::nullopt;
  return address_frame(*field, parts->network_byte);
}

std::optional<std::string> Wallet::bytes_to_vanity_address(std::span<const std::uint8_t> bytes) {
  const auto network_byte = address_frame_network_byte(bytes);
  if (!network_byte) return std::nullopt;
  // `first` requires at least 20 bytes, so this relies on the frame check above to turn away
  // shorter input.
  const auto field = sanitize_vanity_address_bytes(bytes.first(kNameFieldSize));
  if (!field) return std::nullopt;
  return address_text(std::string_view(reinterpret_cast<const char*>(field->data()), field->size()), *network_byte);
}

std::optional<std::string> Wallet::normalize_to_short_address(std::string_view text) {
  // A short address body is 40 bytes and a name field 20, so at most one branch applies.
  if (const auto bytes = short_address_to_bytes(text)) return bytes_to_short_address(*bytes);
  // A vanity text comes back as vanity text with its name in lowercase; it is not turned into a
  // short address.
  if (const auto bytes = vanity_address_to_bytes(text)) return bytes_to_vanity_address(*bytes);
  return std::nullopt;
}

}  // namespace qv
