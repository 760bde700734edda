// An X display of its own for tests and benchmarks that show the real window (CI has no
// display), and the helpers to start and end child processes with a time limit.
#pragma once

#include <sys/types.h>
#include <spawn.h>

#include <memory>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace qv::testing {

// The current environment with `overrides` (NAME=value entries) replacing or adding names.
std::vector<std::string> environment_with(const std::vector<std::string>& overrides);

// Starts `arguments[0]` (found on PATH); -1 when it cannot be started.
pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
            posix_spawn_file_actions_t* actions = nullptr);

// SIGTERM, up to 5 s of grace (scaled by QV_TEST_TIME_SCALE), then SIGKILL; always reaps.
void end_process(pid_t pid);

// Xvfb on a display number it picks itself (1280x800, 24 bits), ended with the object.
class XvfbDisplay {
 public:
  static Result<std::unique_ptr<XvfbDisplay>> start();
  ~XvfbDisplay();
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  // ":<n>", the value for DISPLAY.
  const std::string& name() const { return name_; }

 private:
  XvfbDisplay() = default;
  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace qv::testing
