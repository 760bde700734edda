// Folders that hold a user's wallets and their side files: created readable by their owner
// only, so other local users cannot list wallet names.
#pragma once

#include <filesystem>

#include "common/result.hpp"

namespace qv {

// Creates `path` and every missing folder above it with mode 0700 (the umask may narrow it
// further). Folders that already exist are left as they are. Errors are OS texts.
Status create_private_folders(const std::filesystem::path& path);

}  // namespace qv
