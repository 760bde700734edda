/*
 * Decides whether a text is an IPFS content identifier by decoding it fully and checking the
 * structure of the bytes. The entry point cuts off a path prefix, limits the length and then picks
 * one of two routes. A 46-character "Qm" text goes straight to base58, while other texts go
 * through decode_multibase, whose first character selects alphabet and decoder. The varint readers
 * then consume the bytes from front to back, each starting where the last one stopped.
 */
#include "composition/ipfs_cid.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// No identifier with a digest of at most 64 bytes needs more characters than this in any
// base read here; longer texts are refused before the quadratic base-58 and base-36 decoding.
constexpr std::size_t kLongestIdentifierText = 256;
constexpr std::size_t kLargestDigest = 64;

// In each alphabet a character's position is its digit value, so the order matters as much as the
// set. The two base58 alphabets hold the same characters, but 'A' is 9 in the first and 34 in the
// second.
constexpr std::string_view kBase58Bitcoin = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
constexpr std::string_view kBase58Flickr = "123456789abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ";
constexpr std::string_view kBase36Lower = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kBase36Upper = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view kBase16Lower = "0123456789abcdef";
constexpr std::string_view kBase16Upper = "0123456789ABCDEF";
constexpr std::string_view kBase32Lower = "abcdefghijklmnopqrstuvwxyz234567";
constexpr std::string_view kBase32Upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr std::string_view kBase32HexLower = "0123456789abcdefghijklmnopqrstuv";
constexpr std::string_view kBase32HexUpper = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
constexpr std::string_view kBase32Z = "ybndrfg8ejkmcpqxot1uwisza345h769";
constexpr std::string_view kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kBase64Url = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Case-sensitive; -1 marks a character outside the alphabet, which makes both decoders refuse the
// text.
int digit_value(std::string_view alphabet, char c) {
  const auto at = alphabet.find(c);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// Big-number bases (36, 58): each leading zero digit is one zero byte, the rest is a number.
std::optional<Bytes> decode_radix(std::string_view text, std::string_view alphabet) {
  const auto radix = static_cast<unsigned>(alphabet.size());
  std::size_t zeros = 0;
  while (zeros < text.size() && text[zeros] == alphabet[0]) ++zeros;
  // Each new digit multiplies the number by the radix and adds itself. In base58 "5R" has the
  // digits 4 and 24: the number is first {4}, then 4 * 58 + 24 = 256 leaves byte 0 and carry 1,
  // giving {0, 1}, which is reversed to 01 00 at the end.
  Bytes number;  // little-endian base-256 digits
  for (std::size_t i = zeros; i < text.size(); ++i) {
    const int value = digit_value(alphabet, text[i]);
    if (value < 0) return std::nullopt;
    unsigned carry = static_cast<unsigned>(value);
    for (std::uint8_t& byte : number) {
      carry += static_cast<unsigned>(byte) * radix;
      byte = static_cast<std::uint8_t>(carry & 0xff);
      carry >>= 8;
    }
    while (carry != 0) {
      number.push_back(static_cast<std::uint8_t>(carry & 0xff));
      carry >>= 8;
    }
  }
  // Leading zero digits add nothing to the number, so their bytes are put back in front here.
  Bytes bytes(zeros, 0);
  bytes.insert(bytes.end(), number.rbegin(), number.rend());
  return bytes;
}

// Power-of-two bases (16, 32, 64): bit groups, leftover bits fewer than 8 and all zero.
std::optional<Bytes> decode_bit_groups(std::string_view text, std::string_view alphabet, unsigned bits, bool padded) {
  // Any number of trailing '=' is accepted, none included. Without `padded` a '=' is refused, as
  // no alphabet contains it.
  if (padded) {
    while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  }
  Bytes bytes;
  std::uint32_t buffer = 0;
  unsigned held = 0;
  for (const char c : text) {
    const int value = digit_value(alphabet, c);
    if (value < 0) return std::nullopt;
    // Old bits fall off the top of the buffer harmlessly, since at most 13 bits are pending at
    // once. In base32 "my" is 12 and 24, or 01100 11000: the first eight bits give 0x66 and two
    // zero bits are left over.
    buffer = (buffer << bits) | static_cast<std::uint32_t>(value);
    held += bits;
    if (held >= 8) {
      held -= 8;
      bytes.push_back(static_cast<std::uint8_t>((buffer >> held) & 0xff));
    }
  }
  // As many leftover bits as one character carries means that the last character was superfluous,
  // as with an odd count of hex digits. Nonzero leftover bits would let several texts stand for
  // the same bytes.
  if (held >= bits || (buffer & ((1u << held) - 1)) != 0) return std::nullopt;
  return bytes;
}

std::optional<Bytes> decode_multibase(std::string_view text) {
  // Needs the prefix and at least one character after it.
  if (text.size() < 2) return std::nullopt;
  const std::string_view body = text.substr(1);
  // The prefix also fixes the letter case: after 'f' only lowercase hex digits are read, after 'F'
  // only uppercase ones.
  switch (text.front()) {
    case 'f': return decode_bit_groups(body, kBase16Lower, 4, false);
    case 'F': return decode_bit_groups(body, kBase16Upper, 4, false);
    case 'b': return decode_bit_groups(body, kBase32Lower, 5, false);
    case 'B': return decode_bit_groups(body, kBase32Upper, 5, false);
    case 'c': return decode_bit_groups(body, kBase32Lower, 5, true);
    case 'C': return decode_bit_groups(body, kBase32Upper, 5, true);
    case 'v': return decode_bit_groups(body, kBase32HexLower, 5, false);
    case 'V': return decode_bit_groups(body, kBase32HexUpper, 5, false);
    case 't': return decode_bit_groups(body, kBase32HexLower, 5, true);
    case 'T': return decode_bit_groups(body, kBase32HexUpper, 5, true);
    case 'h': return decode_bit_groups(body, kBase32Z, 5, false);
    case 'k': return decode_radix(body, kBase36Lower);
    case 'K': return decode_radix(body, kBase36Upper);
    case 'z': return decode_radix(body, kBase58Bitcoin);
    case 'Z': return decode_radix(body, kBase58Flickr);
    case 'm': return decode_bit_groups(body, kBase64, 6, false);
    case 'M': return decode_bit_groups(body, kBase64, 6, true);
    case 'u': return decode_bit_groups(body, kBase64Url, 6, false);
    case 'U': return decode_bit_groups(body, kBase64Url, 6, true);
    default: return std::nullopt;
  }
}

// A minimal unsigned varint of at most 9 bytes; `bytes` moves past it.
std::optional<std::uint64_t> read_varint(std::span<const std::uint8_t>& bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < bytes.size() && i < 9; ++i) {
    const std::uint8_t byte = bytes[i];
    // Seven bits per byte, lowest group first: 0x80 0x01 is 0 + (1 << 7) = 128. Nine bytes carry
    // 63 bits, so the shift never passes 56.
    value |= static_cast<std::uint64_t>(byte & 0x7f) << (7 * i);
    if ((byte & 0x80) == 0) {
      // A final zero byte adds nothing: 0x81 0x00 would be a longer spelling of 1.
      if (byte == 0 && i > 0) return std::nullopt;  // not minimal
      bytes = bytes.subspan(i + 1);
      return value;
    }
  }
  // The bytes ran out, or the ninth still announced another; `bytes` has not moved.
  return std::nullopt;
}

bool is_multihash(std::span<const std::uint8_t> bytes) {
  if (!read_varint(bytes)) return false;  // hash function code: any
  const auto length = read_varint(bytes);
  // Equality refuses both a cut-off digest and trailing bytes. A length of 0 passes when nothing
  // follows.
  return length && *length <= kLargestDigest && bytes.size() == *length;
}

bool is_version_1(std::span<const std::uint8_t> bytes) {
  const auto version = read_varint(bytes);
  if (!version || *version != 1) return false;
  if (!read_varint(bytes)) return false;  // content codec: any
  return is_multihash(bytes);
}

}  // namespace

bool is_ipfs_content_identifier(std::string_view text) {
  constexpr std::string_view kIpfsPath = "/ipfs/";
  if (const auto at = text.find(kIpfsPath); at != std::string_view::npos) text = text.substr(at + kIpfsPath.size());
  // Measured after the cut, so a long path in front of the identifier does not count.
  if (text.size() > kLongestIdentifierText) return false;
  // 'Q' is not a multibase prefix handled above, so this branch takes no valid version-1 text
  // away.
  if (text.size() == 46 && text.starts_with("Qm")) {
    const auto bytes = decode_radix(text, kBase58Bitcoin);
    // 34 bytes are the two header bytes plus the digest; 0x20 is its length, 32.
    return bytes && bytes->size() == 34 && (*bytes)[0] == 0x12 && (*bytes)[1] == 0x20;
  }
  const auto bytes = decode_multibase(text);
  return bytes && is_version_1(*bytes);
}

}  // namespace qv
