#include "lookups/node_reply.hpp"

#include "common/text.hpp"
#include "common/utf8.hpp"

namespace qv {

std::string reply_text(std::span<const std::uint8_t> payload) {
  return std::string(trim_white_space(utf8_lossy(payload)));
}

Status parse_error_response(std::span<const std::uint8_t> payload) {
  std::string text = reply_text(payload);
  if (text.starts_with("error:")) return fail(std::move(text));
  return {};
}

}  // namespace qv
