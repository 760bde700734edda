// Whole-file writes that a crash can never leave half done.
//
// The bytes go to a temporary file in the target's folder, are flushed to disk, and the
// temporary file is then renamed (or, for the no-replace form, linked) onto the target; the
// folder is flushed last. A failed write removes its temporary file.
//
// Temporary names. Every temporary is named ".qvtmp-" + 16 lower-case hex digits (a digest of
// the target's file name) + "-" + 6 letters or digits, 30 bytes whatever the target's length,
// so a target name up to the system's limit can always be written. A crash can leave such a
// file behind; the next write into the same folder removes it (whatever its target), and so
// does `remove_stale_temporaries`, which code that lists a folder of user files calls first.
// Such code must also skip names for which `is_temporary_file_name` is true.
//
// A temporary is held under an exclusive flock() while its writer works on it, from its
// creation until its name is gone; a temporary is stale only when that lock can be taken (no
// live writer, in this process or another, holds it) and no writer of this process has it
// (which flock() alone does not tell where it is emulated per process, on NFS). Only regular
// files owned by the process's user are removed, never following a link. A clean-up may run
// on any thread while writers work.
//
// The umask of the process is never changed: a file is created with at most the asked mode
// (the umask narrows it) and then set to exactly that mode with fchmod().
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace qv {

// Replaces `path` with `bytes`. `mode` sets the permission bits; without it an existing file
// keeps its mode and a new file gets 0666 less the umask. When `path` is a symbolic link the
// file it finally points to is replaced (in that file's folder) and the link stays. Errors are
// OS texts ("Permission denied (os error 13)"), also when flushing the folder fails.
Status write_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                             std::optional<mode_t> mode = std::nullopt);
Status write_file_atomically(const std::filesystem::path& path, std::string_view text,
                             std::optional<mode_t> mode = std::nullopt);

// Outcome of a create that must not replace an existing file.
enum class CreateOutcome { created, already_exists };

// Creates `path` with `bytes` only if nothing of that name exists (a symbolic link counts as
// existing); the file appears complete or not at all. An existing name is not an error of the
// write: it answers already_exists.
Result<CreateOutcome> create_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                             mode_t mode);
Result<CreateOutcome> create_file_atomically(const std::filesystem::path& path, std::string_view text, mode_t mode);

// Removes the stale temporaries in `folder` as described above, and with `depth` above 0 in
// the folders inside it down to that many levels (a link to a folder is never entered). Best
// effort: a folder that cannot be opened, or a temporary that cannot be checked, is left alone.
void remove_stale_temporaries(const std::filesystem::path& folder, int depth = 0);

// True for a file name (not a path) of the temporaries described above.
bool is_temporary_file_name(std::string_view file_name);

// The first 24 bytes of every temporary name used for a target called `target_file_name`.
std::string temporary_file_name_prefix(std::string_view target_file_name);

}  // namespace qv
