// Standard Base64 (the RFC 4648 alphabet with "+" and "/", padded with "=").
//
// Decoding is strict, because a key-image container or a wallet file's picture must have
// exactly one text form: only the 64 alphabet characters and "=", a length that is a
// multiple of four, canonical padding, no white space, and the unused low bits of the last
// significant character zero. Anything else is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

std::string base64_encode(std::span<const std::uint8_t> bytes);
std::string base64_encode(std::string_view bytes);
// `prefix` followed by the Base64 text of `bytes`, built in one buffer (data URLs of
// megabyte pictures).
std::string base64_encode_after(std::string_view prefix, std::span<const std::uint8_t> bytes);

// The decoded bytes, or absent when the text is not canonical standard Base64. The empty
// text decodes to no bytes.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace qv
