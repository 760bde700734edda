// `save_history_export`: the export text that the page built (CSV, XML or JSON) saved where
// the user chooses in the native save dialog, byte for byte.
//
// The file the user picked in the dialog is replaced (the dialog asked before replacing it).
// When the chosen name has no extension the format's is appended, and the file of that new
// name is created only if it does not exist yet: nobody was asked about replacing it. A
// path that names a folder is refused (common/save_target.hpp).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace qv {

// The saved file's path, or null when the user cancelled the dialog.
Result<std::optional<std::string>> save_history_export(std::string_view default_file_name, std::string_view format,
                                                       std::string_view contents);

}  // namespace qv
