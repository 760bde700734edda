#include "common/save_target.hpp"

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <system_error>

#include "common/atomic_file.hpp"
#include "common/utf8.hpp"

namespace qv {

namespace {

namespace fs = std::filesystem;

std::string display_text(const fs::path& path) { return utf8_lossy(path.native()); }

// `chosen` as the folder it names: its trailing separators dropped (the root keeps its own).
std::string folder_text(const fs::path& chosen) {
  std::string_view text = chosen.native();
  while (text.size() > 1 && text.ends_with('/')) text.remove_suffix(1);
  return utf8_lossy(text);
}

// A name has an extension when it holds a "." that is not its first character.
bool has_extension(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  return dot != std::string_view::npos && dot != 0;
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

Result<SaveTarget> save_target(const fs::path& chosen, std::string_view extension) {
  const std::string name = chosen.filename().native();
  std::error_code error;
  if (name.empty() || name == "." || name == ".." || fs::is_directory(chosen, error)) {
    return fail(folder_text(chosen) + " names a folder, not a file.");
  }
  if (has_extension(name)) return SaveTarget{chosen, true};
  fs::path named = chosen;
  named += std::string(".").append(extension);
  return SaveTarget{std::move(named), false};
}

Status write_save_target(const SaveTarget& target, std::span<const std::uint8_t> bytes, std::optional<mode_t> mode) {
  if (target.may_replace) return write_file_atomically(target.path, bytes, mode);
  auto created = create_file_atomically(target.path, bytes, mode ? *mode : new_file_mode());
  if (!created) return tl::unexpected(created.error());
  if (*created == CreateOutcome::already_exists) return fail(display_text(target.path) + " already exists");
  return {};
}

Status write_save_target(const SaveTarget& target, std::string_view text, std::optional<mode_t> mode) {
  return write_save_target(target, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), mode);
}

}  // namespace qv
