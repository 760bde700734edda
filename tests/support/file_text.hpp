// Whole-file reads and writes for tests that check what the wallet wrote.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qv::testing {

// The file's bytes, or an empty text when it cannot be read.
std::string read_file_text(const std::filesystem::path& path);

// Replaces the file with `text` (test set-up only; the wallet itself writes atomically).
void write_file_text(const std::filesystem::path& path, std::string_view text);

}  // namespace qv::testing
