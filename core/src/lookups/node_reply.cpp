#include "lookups/node_reply.hpp"

#include "common/text.hpp"
#include "common/utf8.hpp"

namespace qv {

namespace {

std::string_view as_text(std::span<const std::uint8_t> payload) {
  return {reinterpret_cast<const char*>(payload.data()), payload.size()};
}

}  // namespace

std::string reply_text(std::span<const std::uint8_t> payload) {
  // Valid text is trimmed in place; only invalid bytes need the replacing copy first.
  if (is_valid_utf8(payload)) return std::string(trim_white_space(as_text(payload)));
  return std::string(trim_white_space(utf8_lossy(payload)));
}

Status parse_error_response(std::span<const std::uint8_t> payload) {
  // Only the start decides. Leading white space is valid UTF-8 in the lossy reading too, and
  // a replaced sequence is not white space, so trimming the raw bytes' start is the same as
  // trimming the lossy text's; a long reply is read in full only when it is an error.
  if (!trim_leading_white_space(as_text(payload)).starts_with("error:")) return {};
  return fail(reply_text(payload));
}

}  // namespace qv
