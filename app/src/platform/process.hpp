// Starting desktop helper programs (xdg-open) as child processes.
//
// The program is found on PATH and started with an argument vector, never through a shell,
// so no argument can be read as a command. The child inherits standard input, output and
// error. The caller does not wait, but the child is always reaped when it ends, so no zombie
// stays behind.
#pragma once

#include <string>
#include <vector>

#include "common/result.hpp"

namespace qv {

// Fails with the OS text when the program cannot be started ("No such file or directory
// (os error 2)").
Status start_detached_process(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace qv
