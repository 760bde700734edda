/*
 * Looks for a NUL byte anywhere in the text before building the path.
 */
#include "common/path_text.hpp"

namespace qv {

Result<std::filesystem::path> path_from_text(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return fail(std::string(kPathHoldsNulText));
  return std::filesystem::path(text);
}

}  // namespace qv
