// The commands that run on the window's thread inside the dispatch call: quick, and none
// of them asks a node, reads the settings file or touches a wallet file.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "common/task.hpp"
#include "wallet_app/dispatcher.hpp"
#include "wallet_app/views.hpp"

namespace qv {

// The four links that `open_external_url` opens: the IPFS pinning and hosting sites of the
// page's NFT hosting instructions (Pinata, Filebase, Lighthouse, thirdweb Storage), written
// as the page's links resolve them. Only a byte-for-byte equal text passes.
inline constexpr std::array<std::string_view, 4> kExternalUrlAllowList = {
    "https://www.pinata.cloud/",
    "https://www.filebase.com/",
    "https://lighthouse.storage/",
    "https://thirdweb.com/storage",
};

Result<AppStatusView> get_app_status();

// Shows the choose-folder ("folder") or open-file ("file") dialog, starting in the folder of
// `current_path`, and answers the chosen path or null when cancelled. It is dispatched on the
// window's thread, but the open dialog is waited for on a pool thread (a task), so the window
// and the lock keep answering.
Task<Result<std::optional<std::string>>> select_settings_path(std::string kind, std::string current_path);

// Empties the desktop clipboard through the shell; answers null and cannot fail.
Status clear_system_clipboard(ShellServices& shell);

// Starts xdg-open with one of the allowed links: "External URL is not allowed." for any
// other text, "Failed to open browser: <error>" when the program cannot be started.
Status open_external_url(std::string url);

}  // namespace qv
