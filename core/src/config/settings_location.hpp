// Which settings.ini this process uses.
//
// The GUI locates (and on a first start creates) the settings file and records its path
// here; both settings readers consult the recorded path first, so they always read the same
// file. The process environment is never written: SETTINGS_PATH is read once, as the user
// started the program, and the recorded path stands in for it from then on.
#pragma once

#include <filesystem>
#include <optional>

namespace qv {

// Records `path` as the settings file of the process, replacing an earlier one.
void set_settings_path(const std::filesystem::path& path);

// The recorded settings file; before the first record, SETTINGS_PATH from the environment
// the process started with (when set and valid UTF-8; an empty value is the empty path);
// otherwise nothing.
std::optional<std::filesystem::path> settings_path_override();

}  // namespace qv
