#include "wallet_app/sync_commands.hpp"

#include <algorithm>

#include "platform/process.hpp"

namespace qv {

Result<AppStatusView> get_app_status() { return app_status(); }

Status clear_system_clipboard(ShellServices& shell) {
  if (shell.clear_clipboard) shell.clear_clipboard();
  return {};
}

Status open_external_url(std::string url) {
  if (std::find(kExternalUrlAllowList.begin(), kExternalUrlAllowList.end(), url) == kExternalUrlAllowList.end()) {
    return fail("External URL is not allowed.");
  }
  auto started = start_detached_process("xdg-open", {url});
  if (!started) return fail("Failed to open browser", started.error());
  return {};
}

}  // namespace qv
