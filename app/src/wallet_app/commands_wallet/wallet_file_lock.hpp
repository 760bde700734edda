// One lock per wallet file, for every command that writes a wallet file or reads one to
// rewrite it, so that two such commands on the same file never interleave.
//
// Files are told apart by their absolute path with links resolved (a write through a link
// replaces the file it points to). The lock orders the process's own commands; the file
// itself is always replaced whole (qv::write_file_atomically), so a reader without the lock
// sees the old file or the new one, never a mix.
#pragma once

#include <filesystem>
#include <mutex>

namespace qv {

// Holds the lock of the wallet file at `path` while it lives. Never take the session lock
// first and then this one across a file operation: this lock is taken outside it.
[[nodiscard]] std::unique_lock<std::mutex> lock_wallet_file(const std::filesystem::path& path);

}  // namespace qv
