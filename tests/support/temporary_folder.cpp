/*
 * Makes a uniquely named folder with mkdtemp, fills it with files for a test and deletes the whole
 * tree at the end.
 */
#include "support/temporary_folder.hpp"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace qv::testing {

TemporaryFolder::TemporaryFolder(std::string_view name_prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(name_prefix) + "-XXXXXX")).string();
  // mkdtemp replaces the X's in place, so afterwards pattern holds the real name.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
  path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
  // Passing an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TemporaryFolder::write(std::string_view name, std::string_view text) const {
  const std::filesystem::path file = path_ / name;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
  return file;
}

}  // namespace qv::testing
