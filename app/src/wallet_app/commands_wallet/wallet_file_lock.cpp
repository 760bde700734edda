#include "wallet_app/commands_wallet/wallet_file_lock.hpp"

#include <map>
#include <memory>
#include <string>
#include <system_error>

namespace qv {

std::unique_lock<std::mutex> lock_wallet_file(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path key = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
  if (error) key = path.lexically_normal();
  // One mutex per file for the life of the process: a handful of wallet files at most.
  static std::mutex registry_mutex;
  static std::map<std::string, std::unique_ptr<std::mutex>> registry;
  std::mutex* file_mutex = nullptr;
  {
    std::lock_guard registry_lock(registry_mutex);
    auto& slot = registry[key.string()];
    if (!slot) slot = std::make_unique<std::mutex>();
    file_mutex = slot.get();
  }
  return std::unique_lock<std::mutex>(*file_mutex);
}

}  // namespace qv
