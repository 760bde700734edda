// The program's command line as the settings reader sees it.
//
// "--config <path>" names the core settings file. The arguments are read once from the
// kernel's record of the process, so no caller has to hand argv down to the commands.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace qv {

inline constexpr std::string_view kConfigFlagWithoutPathText = "--config flag requires a path";

// The arguments after the program name.
const std::vector<std::string>& process_arguments();

// The path after the first argument that is exactly "--config"; nothing when there is no such
// argument; "--config flag requires a path" when it is the last one.
std::optional<Result<std::string>> config_flag_path(std::span<const std::string> arguments);

// For `main`, before any thread starts: when "--config" is the last argument, writes
// "Error: --config flag requires a path" and a line feed to standard error and ends the
// process with exit status 1. Commands never end the process; they report the settings failure.
void exit_if_config_flag_lacks_path();

}  // namespace qv
