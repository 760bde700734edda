// Whole-file writes that a crash can never leave half done.
//
// The bytes go to a temporary file in the target's folder, are flushed to disk, and the
// temporary file is then renamed (or, for the no-replace form, linked) onto the target.
// A failed write removes the temporary file, so nothing is left behind.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "common/result.hpp"

namespace qv {

// Replaces `path` with `bytes`. `mode` sets the permission bits; without it an existing
// file keeps its mode and a new file gets 0666 less the umask. Errors are OS texts
// ("Permission denied (os error 13)").
Status write_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                             std::optional<mode_t> mode = std::nullopt);
Status write_file_atomically(const std::filesystem::path& path, std::string_view text,
                             std::optional<mode_t> mode = std::nullopt);

// Outcome of a create that must not replace an existing file.
enum class CreateOutcome { created, already_exists };

// Creates `path` with `bytes` only if no file of that name exists; the file appears complete
// or not at all. An existing name is not an error of the write: it answers already_exists.
Result<CreateOutcome> create_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                             mode_t mode);
Result<CreateOutcome> create_file_atomically(const std::filesystem::path& path, std::string_view text, mode_t mode);

}  // namespace qv
