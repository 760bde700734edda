#include "config/settings_location.hpp"

#include <cstdlib>
#include <mutex>
#include <string_view>

#include "common/utf8.hpp"

namespace qv {
namespace {

struct SettingsLocation {
  std::mutex mutex;
  bool initialised = false;
  std::optional<std::filesystem::path> path;
};

SettingsLocation& location() {
  static SettingsLocation instance;
  return instance;
}

// Reads SETTINGS_PATH the first time anyone asks; the environment is never changed by
// the process, so this read cannot race with a write.
void initialise(SettingsLocation& state) {
  if (state.initialised) return;
  state.initialised = true;
  // An empty value is an empty path (the load then fails on it); a value that is not valid
  // text does not count as set.
  if (const char* value = std::getenv("SETTINGS_PATH"); value != nullptr && is_valid_utf8(std::string_view(value))) {
    state.path = std::filesystem::path(value);
  }
}

}  // namespace

void set_settings_path(const std::filesystem::path& path) {
  SettingsLocation& state = location();
  std::lock_guard lock(state.mutex);
  state.initialised = true;
  state.path = path;
}

std::optional<std::filesystem::path> settings_path_override() {
  SettingsLocation& state = location();
  std::lock_guard lock(state.mutex);
  initialise(state);
  return state.path;
}

}  // namespace qv
