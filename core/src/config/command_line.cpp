/*
 * Reads the process's own arguments from `/proc/self/cmdline` once into a static list, and
 * searches such a list for the settings path, so the check in `main` and the settings reader apply
 * the same rule.
 */
#include "config/command_line.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace qv {

const std::vector<std::string>& process_arguments() {
  static const std::vector<std::string> arguments = [] {
    std::vector<std::string> result;
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::size_t start = 0;
    while (start < all.size()) {
      // Each argument ends with a NUL byte, and an empty one is kept: "qv\0--config\0\0" gives
      // "qv", "--config" and "", so the flag then has an empty path instead of none.
      std::size_t end = all.find('\0', start);
      if (end == std::string::npos) end = all.size();
      result.emplace_back(all, start, end - start);
      start = end + 1;
    }
    if (!result.empty()) result.erase(result.begin());  // the program name
    return result;
  }();
  return arguments;
}

std::optional<Result<std::string>> config_flag_path(std::span<const std::string> arguments) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] != "--config") continue;
    if (i + 1 == arguments.size()) return Result<std::string>(fail(std::string(kConfigFlagWithoutPathText)));
    return Result<std::string>(arguments[i + 1]);
  }
  return std::nullopt;
}

void exit_if_config_flag_lacks_path() {
  const auto flag = config_flag_path(process_arguments());
  if (flag && !*flag) {
    std::fputs("Error: --config flag requires a path\n", stderr);
    std::exit(1);
  }
}

}  // namespace qv
