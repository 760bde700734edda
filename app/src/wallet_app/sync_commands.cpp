#include "wallet_app/sync_commands.hpp"

#include <algorithm>

#include <filesystem>
#include <system_error>

#include "common/path_text.hpp"
#include "common/text.hpp"
#include "common/utf8.hpp"
#include "platform/dialogs.hpp"
#include "platform/process.hpp"

namespace qv {

Result<AppStatusView> get_app_status() { return app_status(); }

Result<std::optional<std::string>> select_settings_path(std::string kind, std::string current_path) {
  const auto checked = path_from_text(trim_white_space(current_path));
  if (!checked) return tl::unexpected(checked.error());
  const std::filesystem::path& path = *checked;
  std::optional<std::filesystem::path> start_folder;
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (!path.empty() && !error && std::filesystem::exists(status)) {
    if (std::filesystem::is_directory(status)) {
      start_folder = path;
    } else {
      start_folder = path.has_parent_path() ? path.parent_path() : path;
    }
  }
  const std::string picker = ascii_lowercase(trim_white_space(kind));
  dialogs::DialogAnswer answer;
  if (picker == "folder") {
    answer = dialogs::pick_folder(start_folder);
    if (!answer) return fail("Unable to open folder picker", answer.error());
  } else if (picker == "file") {
    answer = dialogs::open_file(start_folder, dialogs::FileFilter{});
    if (!answer) return fail("Unable to open file picker", answer.error());
  } else {
    return fail("Settings path picker kind must be folder or file.");
  }
  if (!*answer) return std::optional<std::string>();
  return std::optional<std::string>(utf8_lossy((*answer)->native()));
}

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
