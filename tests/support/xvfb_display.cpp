/*
 * Starts child processes with a chosen environment, ends them within a time limit, and runs Xvfb
 * by these means. XvfbDisplay::start() gives Xvfb one end of a pipe and reads the display number
 * from the other; the object keeps the process id for its destructor to end.
 */
#include "support/xvfb_display.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/test_time.hpp"

extern char** environ;

namespace qv::testing {

// The current environment with `overrides` (NAME=value) put in front.
std::vector<std::string> environment_with(const std::vector<std::string>& overrides) {
  std::vector<std::string> result = overrides;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    bool replaced = false;
    // The `=` makes whole names match: an override `HOME=/t` drops `HOME=/root` but keeps
    // `HOMEPAGE=x`.
    for (const std::string& override_entry : overrides) replaced |= override_entry.rfind(name + "=", 0) == 0;
    if (!replaced) result.push_back(text);
  }
  return result;
}

pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
            posix_spawn_file_actions_t* actions) {
  // These arrays point into the caller's strings and must end with a null pointer.
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

void end_process(pid_t pid) {
  // spawn() answers -1 on failure, and kill with -1 would signal every process it may reach.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  const auto grace_until = std::chrono::steady_clock::now() + scaled(std::chrono::seconds(5));
  while (std::chrono::steady_clock::now() < grace_until) {
    // This call also reaps the child, so no zombie is left.
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

Result<std::unique_ptr<XvfbDisplay>> XvfbDisplay::start() {
  std::unique_ptr<XvfbDisplay> display(new XvfbDisplay());
  // Xvfb picks a free display and writes its number to the pipe.
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return fail("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 3);
  display->pid_ = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1600x1200x24", "-nolisten", "tcp"},
                        environment_with({}), &actions);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  // Our write end is closed by now; otherwise read would not see end of file if Xvfb exited early.
  std::string number;
  pollfd readable{pipe_fds[0], POLLIN, 0};
  // The number may come in pieces, so reading goes on until the newline; each wait has its own
  // limit.
  while (number.find('\n') == std::string::npos && ::poll(&readable, 1, static_cast<int>(scaled(std::chrono::seconds(10)).count())) == 1) {
    char buffer[32];
    const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  // Returning here destroys display, which ends Xvfb if it was started.
  if (display->pid_ < 0 || number.find('\n') == std::string::npos) return fail("Xvfb did not start");
  display->name_ = ":" + number.substr(0, number.find('\n'));
  return display;
}

XvfbDisplay::~XvfbDisplay() { end_process(pid_); }

}  // namespace qv::testing
