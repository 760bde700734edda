// Reading a file that the user named or chose (a wallet file to open, a key image to import,
// a settings file).
//
// Only regular files of at most 16 MiB are read: such files are far smaller,
// and a path to a device, a pipe or a huge file must neither hang nor exhaust memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "common/result.hpp"

namespace qv {

inline constexpr std::size_t kUserFileLimit = 16 * 1024 * 1024;

// The whole file, or the operating system's error text ("Is a directory (os error 21)";
// "File too large (os error 27)" past the limit; "Not a regular file" for other kinds).
Result<std::vector<std::uint8_t>> read_user_file(const std::filesystem::path& path,
                                                 std::size_t limit = kUserFileLimit);

}  // namespace qv
