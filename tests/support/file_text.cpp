/*
 * Moves whole files into and out of strings through binary streams, so that the bytes pass without
 * any translation.
 */
#include "support/file_text.hpp"

#include <fstream>
#include <sstream>

namespace qv::testing {

std::string read_file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

void write_file_text(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace qv::testing
