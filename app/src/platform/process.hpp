// Starting desktop helper programs (xdg-open) as child processes.
//
// The program is found in PATH's absolute folders only (`program_on_path`): an empty or
// relative entry would name the working folder, where the user's own files are, so a file
// there never stands in for a program. It is started with an argument vector, never through a
// shell, so no argument can be read as a command. The child inherits standard input, output and
// error. The caller does not wait, but the child is always reaped when it ends, so no zombie
// stays behind.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace qv {

// The path of the executable file `name` in the first absolute folder of PATH that holds one;
// absent without PATH or without such a file.
std::optional<std::string> program_on_path(std::string_view name);

// Fails with the OS text when the program cannot be started ("No such file or directory
// (os error 2)").
Status start_detached_process(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace qv
