// Stub programs for tests of code that starts child processes: small shell scripts in a
// fresh folder that is put first on PATH, and environment variables set for one test.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::testing {

// Sets (or, with absent, unsets) an environment variable and restores the old value when it
// goes away.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::string name, std::optional<std::string> value);
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment();

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// A folder of stub programs. While it exists PATH is exactly that folder, so no program
// installed on the machine is found in place of a stub; scripts use shell built-ins only.
class StubPrograms {
 public:
  StubPrograms();
  StubPrograms(const StubPrograms&) = delete;
  StubPrograms& operator=(const StubPrograms&) = delete;
  ~StubPrograms();

  // Writes an executable `/bin/sh` script named `name` with `body` after the "#!/bin/sh"
  // line. Each script can record its arguments with `record_arguments()` in its body.
  void add(std::string_view name, std::string_view body) const;

  // A line for a script body that writes each argument, one per line, to arguments_of(name).
  std::string record_arguments(std::string_view name) const;
  // The arguments that the script `name` last recorded.
  std::vector<std::string> arguments_of(std::string_view name) const;

  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  std::optional<ScopedEnvironment> path_;
};

}  // namespace qv::testing
