#include "wallet_app/commands_network_cache/history_export.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "common/atomic_file.hpp"
#include "common/path_text.hpp"
#include "common/text.hpp"
#include "common/utf8.hpp"
#include "platform/dialogs.hpp"
#include "wallet_app/commands_network_cache/store_files.hpp"

namespace qv {

namespace {

struct ExportFormat {
  std::string_view name;
  std::string_view extension;
  std::string_view filter_label;
};

constexpr ExportFormat kFormats[] = {{"json", "json", "JSON"}, {"xml", "xml", "XML"}, {"csv", "csv", "CSV"}};

// A last component has an extension when it holds a dot that is not its first character.
bool has_extension(const std::string& file_name) {
  const auto dot = file_name.rfind('.');
  return dot != std::string::npos && dot != 0;
}

// The permission bits a new file gets from the process's umask, read without changing it.
mode_t new_file_mode() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("Umask:")) {
      try {
        return 0666 & ~static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
      } catch (const std::exception&) {
        break;
      }
    }
  }
  return 0644;
}

}  // namespace

Result<std::optional<std::string>> save_history_export(std::string_view default_file_name, std::string_view format,
                                                       std::string_view contents) {
  const std::string wanted = ascii_lowercase(trim_white_space(format));
  const ExportFormat* chosen_format = nullptr;
  for (const ExportFormat& candidate : kFormats) {
    if (candidate.name == wanted) chosen_format = &candidate;
  }
  if (chosen_format == nullptr) return fail("Export format must be json, xml, or csv.");
  const std::string extension(chosen_format->extension);

  std::string suggested(trim_white_space(default_file_name));
  if (suggested.empty()) suggested = "quorvantelis-history." + extension;
  if (!ascii_lowercase(suggested).ends_with("." + extension)) suggested += "." + extension;
  // The name becomes a path in the dialog; one holding a NUL would be cut short there.
  if (auto checked = path_from_text(suggested); !checked) return fail(checked.error());

  auto answer =
      dialogs::save_file(suggested, dialogs::FileFilter{std::string(chosen_format->filter_label), {extension}});
  if (!answer) return fail("Unable to open export save dialog", answer.error());
  if (!*answer) return std::optional<std::string>();

  std::filesystem::path path = std::move(**answer);
  const std::string_view bytes = contents;
  if (has_extension(path.filename().string())) {
    if (auto written = write_file_atomically(path, bytes); !written) {
      return fail("Unable to save history export", written.error());
    }
  } else {
    path += "." + extension;
    auto created = create_file_atomically(path, bytes, new_file_mode());
    if (!created) return fail("Unable to save history export", created.error());
    if (*created == CreateOutcome::already_exists) {
      return fail("Unable to save history export", path_display_text(path) + " already exists");
    }
  }
  return std::optional<std::string>(path_display_text(path));
}

}  // namespace qv
