// IPFS references as users and metadata write them ("ipfs://bafy...", "/ipfs/bafy...",
// "bafy...") reduced to the bare path.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// Trims white space, then repeats until nothing changes: removes one leading "ipfs://",
// else "ipfs:/", else "ipfs:", else "/ipfs/", else "ipfs/" (exact lowercase), and then
// every leading '/'. The result may be empty; it never fails.
std::string normalize_ipfs_path(std::string_view text);

}  // namespace qv
