// The key-image reader: the text carried by a key image, also by one that was turned or
// flipped after painting (see encryption/images.hpp for the picture layout).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv::decryption::images {

// Tries the orientations "h", "h2", "v" and "v2" in this order and answers the first text
// found, or absent when none reads. Bytes that are not a decodable picture are a failure
// like any other (absent), never a text handed on as if the picture had carried it.
std::optional<std::string> decode_image_and_extract_text(std::string_view base64_picture);

// The text carried by the picture as it is, or absent: not Base64, not a decodable picture,
// not 350 pixels wide, fewer than 350 rows (rows past 349 are ignored), a key-row pixel
// whose colour is no symbol colour (alpha is ignored), or a length field that is not a
// number or points past the 3,850 symbols.
std::optional<std::string> test_and_return(std::string_view base64_picture);

}  // namespace qv::decryption::images
