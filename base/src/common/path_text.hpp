// The one conversion from text (as the page or a settings file gives it) to a file-system
// path.
//
// The operating system reads a path up to its first NUL byte, so a text holding one would
// name a different file than the text shows ("w.wallet\0/../x.png" opens w.wallet). Every
// path that comes from outside the process goes through `path_from_text`, which refuses such
// a text instead of cutting it. Nothing else is changed: no trimming, no normalising; the
// caller's own checks (empty, white space) come first.
#pragma once

#include <filesystem>
#include <string_view>

#include "common/result.hpp"

namespace qv {

inline constexpr std::string_view kPathHoldsNulText = "Path cannot contain a NUL byte.";

// The path that `text` names, or "Path cannot contain a NUL byte.".
Result<std::filesystem::path> path_from_text(std::string_view text);

}  // namespace qv
