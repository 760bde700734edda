// Decryption of key-image cipher containers (see encryption/text.hpp for the layout).
#pragma once

#include <optional>
#include <string_view>

#include "common/secret.hpp"

namespace qv::decryption::text {

// The plain text of a container text under `key`, invalid UTF-8 replaced by U+FFFD; absent
// when the text is not strict Base64, the container is shorter than IV and tag, the tag
// does not match (then "Decryption Failed" is written to standard output), or the AES
// step fails. The tag is checked, in constant time, before anything is decrypted.
std::optional<SecretString> decrypts(std::string_view container_text, std::string_view key);

}  // namespace qv::decryption::text
