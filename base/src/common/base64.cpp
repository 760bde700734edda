/*
 * Turns bytes into padded Base64 text and back. Both directions rest on one alphabet: encoding
 * indexes it directly, while decoding uses a 256-entry reverse table computed from it at compile
 * time. The encoders all end in base64_encode_after, which writes whole three-byte groups and then
 * the one or two bytes left over. Decoding treats the last four characters apart, since padding
 * may stand only there.
 */
#include "common/base64.hpp"

#include <array>

namespace qv {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Bytes outside the alphabet map to -1. Its sign bit survives an OR, which lets the decoder test
// four values with one comparison.
constexpr std::array<std::int8_t, 256> make_values() {
  std::array<std::int8_t, 256> values{};
  for (auto& value : values) value = -1;
  for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return values;
}

constexpr std::array<std::int8_t, 256> kValues = make_values();

}  // namespace

std::string base64_encode_after(std::string_view prefix, std::span<const std::uint8_t> bytes) {
  // Sized once and filled by index: pictures of megabytes go through here.
  std::string text(prefix.size() + (bytes.size() + 2) / 3 * 4, '=');
  prefix.copy(text.data(), prefix.size());
  char* out = text.data() + prefix.size();
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3, out += 4) {
    const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out[0] = kAlphabet[(group >> 18) & 63];
    out[1] = kAlphabet[(group >> 12) & 63];
    out[2] = kAlphabet[(group >> 6) & 63];
    out[3] = kAlphabet[group & 63];
  }
  const std::size_t rest = bytes.size() - i;
  // One byte left, 0x4D, makes the group 0x4D0000 and the indexes 19 and 16, so the text ends in
  // "TQ==".
  if (rest > 0) {
    // The padding '=' is already in place.
    const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (rest == 2 ? std::uint32_t{bytes[i + 1]} << 8 : 0u);
    out[0] = kAlphabet[(group >> 18) & 63];
    out[1] = kAlphabet[(group >> 12) & 63];
    if (rest == 2) out[2] = kAlphabet[(group >> 6) & 63];
  }
  return text;
}

std::string base64_encode(std::span<const std::uint8_t> bytes) { return base64_encode_after({}, bytes); }

std::string base64_encode(std::string_view bytes) {
  return base64_encode(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  // Must come before the subtraction below, which would wrap around for an empty text.
  if (text.empty()) return std::vector<std::uint8_t>();
  // Every group but the last has no padding; a negative value (also "=") fails the group.
  const std::size_t full_groups = text.size() / 4 - 1;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(full_groups * 3 + 3);
  bytes.resize(full_groups * 3);
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  std::uint8_t* out = bytes.data();
  for (std::size_t g = 0; g < full_groups; ++g, in += 4, out += 3) {
    const int a = kValues[in[0]], b = kValues[in[1]], c = kValues[in[2]], d = kValues[in[3]];
    if ((a | b | c | d) < 0) return std::nullopt;
    const std::uint32_t group = (std::uint32_t(a) << 18) | (std::uint32_t(b) << 12) | (std::uint32_t(c) << 6) | std::uint32_t(d);
    out[0] = static_cast<std::uint8_t>(group >> 16);
    out[1] = static_cast<std::uint8_t>(group >> 8);
    out[2] = static_cast<std::uint8_t>(group);
  }

  // Here `in` has reached the last group. A "=" in third place counts as padding only when the
  // fourth is "=" too, so "QQ=A" gets padding 0 and fails in the loop.
  const int padding = in[3] == '=' ? (in[2] == '=' ? 2 : 1) : 0;
  std::uint32_t group = 0;
  for (int j = 0; j < 4 - padding; ++j) {
    const int value = kValues[in[j]];
    if (value < 0) return std::nullopt;  // also "=" anywhere but the final padding
    group |= static_cast<std::uint32_t>(value) << (18 - 6 * j);
  }
  // "TQ==" gives 0x4D0000 and passes; "TR==" gives 0x4D1000 and is refused, though both would
  // yield the byte 0x4D.
  if (padding == 2 && (group & 0xFFFF) != 0) return std::nullopt;  // unused bits of the last character set
  if (padding == 1 && (group & 0xFF) != 0) return std::nullopt;
  bytes.push_back(static_cast<std::uint8_t>(group >> 16));
  if (padding < 2) bytes.push_back(static_cast<std::uint8_t>(group >> 8));
  if (padding < 1) bytes.push_back(static_cast<std::uint8_t>(group));
  return bytes;
}

}  // namespace qv
