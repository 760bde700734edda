#include "wallet_app/ipfs_path.hpp"

#include "common/text.hpp"

namespace qv {

std::string normalize_ipfs_path(std::string_view text) {
  static constexpr std::string_view prefixes[] = {"ipfs://", "ipfs:/", "ipfs:", "/ipfs/", "ipfs/"};
  std::string_view path = trim_white_space(text);
  for (;;) {
    const std::string_view before = path;
    for (const std::string_view prefix : prefixes) {
      if (path.substr(0, prefix.size()) == prefix) {
        path.remove_prefix(prefix.size());
        break;
      }
    }
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    if (path == before) return std::string(path);
  }
}

}  // namespace qv
