#include "wallet_app/app_paths.hpp"

#include <cstdlib>

#include "wallet_app/wallet_files/ini_text.hpp"

namespace qv {

Result<std::filesystem::path> gui_wallet_root() {
  const char* home = std::getenv("HOME");
  if (home == nullptr) home = std::getenv("USERPROFILE");
  if (home == nullptr) return fail("Unable to resolve user home directory.");
  return std::filesystem::path(home) / "gui-wallets";
}

Result<std::string> validate_transaction_record_file(std::string_view file_name) {
  const std::string_view name = trim_ini_whitespace(file_name);
  if (name.size() != 13 || name.substr(8) != ".json") {
    return fail("Transaction record filename must look like 00000001.json.");
  }
  for (const char c : name.substr(0, 8)) {
    if (c < '0' || c > '9') return fail("Transaction record filename must start with 8 digits.");
  }
  return std::string(name);
}

}  // namespace qv
