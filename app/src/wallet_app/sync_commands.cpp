/*
 * Answers four page commands: the app status, a path chosen in a desktop dialog, an emptied
 * clipboard and an allowed link opened. The path picker is a coroutine that suspends while its
 * dialog is open; the others finish within the call. They share no state here, so their order is
 * free.
 */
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

Task<Result<std::optional<std::string>>> select_settings_path(std::string kind, std::string current_path) {
  // A path that cannot be converted is reported before a bad kind, since the kind is checked
  // later.
  const auto checked = path_from_text(trim_white_space(current_path));
  if (!checked) co_return tl::unexpected(checked.error());
  const std::filesystem::path& path = *checked;
  std::optional<std::filesystem::path> start_folder;
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (!path.empty() && !error && std::filesystem::exists(status)) {
    if (std::filesystem::is_directory(status)) {
      start_folder = path;
    } else {
      // For an existing "/home/a/notes.txt" the dialog starts in "/home/a"; a missing path leaves
      // the start folder unset.
      start_folder = path.has_parent_path() ? path.parent_path() : path;
    }
  }
  const std::string picker = ascii_lowercase(trim_white_space(kind));
  if (picker != "folder" && picker != "file") co_return fail("Settings path picker kind must be folder or file.");
  // The dialog stays open as long as the person likes: it waits off the window's thread, so
  // the lock and every other call still answer meanwhile.
  const auto pick = [&] {
    // The lambda refers to locals in the coroutine frame, so that frame must outlive the dialog.
    return picker == "folder" ? dialogs::pick_folder(start_folder)
                              : dialogs::open_file(start_folder, dialogs::FileFilter{});
  };
  dialogs::DialogAnswer answer = co_await run_blocking_work(pick);
  if (!answer) {
    co_return fail(picker == "folder" ? "Unable to open folder picker" : "Unable to open file picker", answer.error());
  }
  // A cancelled dialog is a success holding no path, distinct from the failure above.
  if (!*answer) co_return std::optional<std::string>();
  co_return std::optional<std::string>(utf8_lossy((*answer)->native()));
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
