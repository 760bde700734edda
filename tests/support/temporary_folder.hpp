// A fresh folder under the system's temporary folder, removed with everything in it when the
// value goes away.
#pragma once

#include <filesystem>
#include <string_view>

namespace qv::testing {

class TemporaryFolder {
 public:
  explicit TemporaryFolder(std::string_view name_prefix = "qv-test");
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  ~TemporaryFolder();

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  // Writes `text` to `name` inside the folder (creating parent folders) and returns its path.
  std::filesystem::path write(std::string_view name, std::string_view text) const;

 private:
  std::filesystem::path path_;
};

}  // namespace qv::testing
