/*
 * Gives a test its own environment variables and its own programs on PATH. One type sets a
 * variable and puts the old state back when destroyed; the other holds such an object to point
 * PATH at a new folder of scripts. A script whose body has the line from record_arguments() leaves
 * a file there, which arguments_of() reads back.
 */
#include "support/stub_programs.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace qv::testing {

ScopedEnvironment::ScopedEnvironment(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // The old value is copied because setenv may invalidate getenv's pointer. A variable that was
  // unset leaves previous_ empty, so the destructor unsets it again.
  if (const char* old = std::getenv(name_.c_str())) previous_ = old;
  if (value) {
    ::setenv(name_.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

ScopedEnvironment::~ScopedEnvironment() {
  if (previous_) {
    ::setenv(name_.c_str(), previous_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

StubPrograms::StubPrograms() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qv-stubs-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  folder_ = pattern;
  path_.emplace("PATH", folder_.string());
}

StubPrograms::~StubPrograms() {
  // PATH is restored before the folder it names is removed.
  path_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void StubPrograms::add(std::string_view name, std::string_view body) const {
  const auto path = folder_ / name;
  {
    std::ofstream out(path, std::ios::trunc);
    out << "#!/bin/sh\n" << body << "\n";
  }
  ::chmod(path.c_str(), 0755);
}

std::string StubPrograms::record_arguments(std::string_view name) const {
  const auto file = folder_ / (std::string(name) + ".arguments");
  return "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + file.string() + "'";
}

std::vector<std::string> StubPrograms::arguments_of(std::string_view name) const {
  std::ifstream in(folder_ / (std::string(name) + ".arguments"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace qv::testing
