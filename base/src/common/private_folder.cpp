#include "common/private_folder.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "common/os_error.hpp"

namespace qv {

Status create_private_folders(const std::filesystem::path& path) {
  // The missing folders, deepest first, found by walking up to the first one that exists.
  std::vector<std::filesystem::path> missing;
  for (std::filesystem::path current = path.lexically_normal(); !current.empty();) {
    struct stat status {};
    if (::stat(current.c_str(), &status) == 0) {
      if (!S_ISDIR(status.st_mode)) return fail(os_error_text(ENOTDIR));
      break;
    }
    if (errno != ENOENT) return fail(last_os_error_text());
    missing.push_back(current);
    const std::filesystem::path parent = current.parent_path();
    if (parent == current) break;
    current = parent;
  }
  for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
    // Another process may create the same folder meanwhile; that is as good.
    if (::mkdir(folder->c_str(), 0700) != 0 && errno != EEXIST) return fail(last_os_error_text());
  }
  return {};
}

}  // namespace qv
