#include "wallet_app/app_paths.hpp"

#include <cstdlib>

#include "common/text.hpp"

namespace qv {

Result<std::filesystem::path> gui_wallet_root() {
  const char* home = std::getenv("HOME");
  if (home == nullptr) home = std::getenv("USERPROFILE");
  if (home == nullptr) return fail("Unable to resolve user home directory.");
  return std::filesystem::path(home) / "gui-wallets";
}

Result<std::filesystem::path> app_wallet_dir(GuiNetwork network) {
  auto root = gui_wallet_root();
  if (!root) return root;
  return *root / std::string(network.name());
}

Result<std::string> validate_transaction_record_file(std::string_view file_name) {
  const std::string_view name = trim_white_space(file_name);
  if (name.size() != 13 || name.substr(8) != ".json") {
    return fail("Transaction record filename must look like 00000001.json.");
  }
  for (const char c : name.substr(0, 8)) {
    if (c < '0' || c > '9') return fail("Transaction record filename must start with 8 digits.");
  }
  return std::string(name);
}

}  // namespace qv
