// The file a save dialog's answer names, and its write.
//
// The dialog (or a path typed into it) answers the path the user chose. Its last component is
// the file name; a name without an extension (no "." but as its first character) gets the
// extension of the file's kind: "notes" saves as notes.txt. A path that ends in a separator,
// or whose last component is "." or "..", names a folder, and so does the path of an existing
// folder: such an answer is refused with the folder named, since any name made up for it
// would put the file somewhere the user did not choose ("…/keys/" must not become
// "…/keys/.txt", nor "…/keys.txt" beside it).
//
// The dialog asked before replacing the file it answered, so that file is replaced; the user
// never saw the name that an added extension makes, so a file of that name is never replaced
// ("<path> already exists").
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "common/result.hpp"

namespace qv {

struct SaveTarget {
  std::filesystem::path path;
  bool may_replace = false;  // true when `path` is the one the user chose
};

// The file that `chosen` names for a file of `extension` ("txt", without its dot), or
// "<folder> names a folder, not a file.".
Result<SaveTarget> save_target(const std::filesystem::path& chosen, std::string_view extension);

// Writes `bytes` to the target, atomically: replacing the file when the target may replace
// it, else creating it only when nothing of that name exists. `mode` sets the permission bits;
// without it a new file gets 0666 less the umask and a replaced one keeps its own. Errors are
// the write's OS text or "<path> already exists".
Status write_save_target(const SaveTarget& target, std::span<const std::uint8_t> bytes,
                         std::optional<mode_t> mode = std::nullopt);
Status write_save_target(const SaveTarget& target, std::string_view text, std::optional<mode_t> mode = std::nullopt);

}  // namespace qv
