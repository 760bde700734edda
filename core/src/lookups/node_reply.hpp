// The two readings every node reply gets before its own layout is read: its text, and the
// test for the node's error answer.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "common/result.hpp"

namespace qv {

// The payload read as UTF-8 (invalid sequences become U+FFFD) and trimmed of white space.
// NUL bytes are not white space and stay.
std::string reply_text(std::span<const std::uint8_t> payload);

// Fails with the node's text when the trimmed payload begins "error:".
Status parse_error_response(std::span<const std::uint8_t> payload);

}  // namespace qv
