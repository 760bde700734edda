// What the window benchmarks share: a HOME with a settings file that names a fake node on
// 127.0.0.1 as the only node (a first start would ask public IP-echo services), the real
// executable started through WebKitWebDriver under its own Xvfb, the moment that process
// began, and the processes it runs (found in /proc: the wallet and every WebKit process
// below it).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fake_node/fake_node.hpp"
#include "support/file_text.hpp"
#include "support/temporary_folder.hpp"
#include "support/webdriver_session.hpp"
#include "wallet_app/wallet_files/settings_template.hpp"

namespace qv::bench {

namespace fs = std::filesystem;

using testing::read_file_text;

// One process as /proc shows it.
struct ProcessInfo {
  pid_t pid = 0;
  pid_t parent = 0;
  std::string name;  // "comm": at most 15 characters
};

inline std::vector<ProcessInfo> all_processes() {
  std::vector<ProcessInfo> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string id = entry.path().filename();
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = read_file_text(entry.path() / "stat");
    // "pid (comm) state ppid ...": the name may hold spaces and parentheses.
    const auto open = stat.find('(');
    const auto close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    std::istringstream rest(stat.substr(close + 2));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    found.push_back({static_cast<pid_t>(std::stol(id)), parent, stat.substr(open + 1, close - open - 1)});
  }
  return found;
}

// Every process below `root`, at any depth (the web process sits below its sandbox).
inline std::vector<ProcessInfo> descendants(pid_t root) {
  const auto processes = all_processes();
  std::vector<ProcessInfo> below;
  std::vector<pid_t> frontier{root};
  while (!frontier.empty()) {
    const pid_t parent = frontier.back();
    frontier.pop_back();
    for (const auto& process : processes) {
      if (process.parent != parent) continue;
      below.push_back(process);
      frontier.push_back(process.pid);
    }
  }
  return below;
}

// A /proc/<pid>/status field in kB ("VmRSS", "VmHWM"); 0 when absent.
inline double status_kilobytes(pid_t pid, const std::string& field) {
  std::istringstream status(read_file_text("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::strtod(line.c_str() + field.size() + 1, nullptr);
  }
  return 0;
}

// User plus system CPU time the process has used so far, in milliseconds.
inline double process_cpu_ms(pid_t pid) {
  const std::string stat = read_file_text("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(stat.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int index = 3; rest >> field; ++index) {
    if (index == 14 || index == 15) ticks += std::strtod(field.c_str(), nullptr);
    if (index == 15) break;
  }
  return ticks * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// CPU time of the wallet process and every process below it.
inline double tree_cpu_ms(pid_t root) {
  double total = process_cpu_ms(root);
  for (const auto& process : descendants(root)) total += process_cpu_ms(process.pid);
  return total;
}

// A HOME for the wallet with its settings file, a fake node, and a starter script that notes
// the wall-clock time (ns since the epoch) just before it becomes the wallet executable, so
// the time from process start is known although WebKitWebDriver starts the process.
class WindowBench {
 public:
  // `executable` is the wallet program to start: the wallet itself, or the benchmark's build
  // of it whose page scripts carry timing marks.
  explicit WindowBench(fs::path executable = QV_WALLET_EXECUTABLE) : executable_(std::move(executable)) {
    std::string settings = gui_settings_template(home_.path().string(), "203.0.113.7", "pw");
    const std::string from = kDefaultBroadcastNode;
    for (auto at = settings.find(from); at != std::string::npos; at = settings.find(from, at + 1)) {
      settings.replace(at, from.size(), node_.address());
    }
    ::setenv("SETTINGS_PATH", home_.write("settings.ini", settings).c_str(), 1);
    ::setenv("QV_BENCH_STARTED_FILE", started_file().c_str(), 1);
    starter_ = home_.write("start-wallet.sh", "#!/bin/sh\ndate +%s%N > \"$QV_BENCH_STARTED_FILE\"\nexec '" +
                                                  executable_.string() + "' \"$@\"\n");
    ::chmod(starter_.c_str(), 0700);
  }
  ~WindowBench() {
    ::unsetenv("SETTINGS_PATH");
    ::unsetenv("QV_BENCH_STARTED_FILE");
  }

  testing::FakeNode& node() { return node_; }
  const fs::path& home() const { return home_.path(); }

  Result<std::unique_ptr<testing::WebDriverSession>> start() {
    auto session = testing::WebDriverSession::start(starter_, home_.path());
    if (!session) return tl::unexpected(session.error());
    return std::unique_ptr<testing::WebDriverSession>(*session);
  }

  // When the last started wallet process began, in ms since the epoch (0 when unknown).
  double started_epoch_ms() const {
    return std::strtod(read_file_text(started_file()).c_str(), nullptr) / 1e6;
  }

  // The wallet process of this HOME (the one the driver started), or 0.
  pid_t wallet_pid() const {
    const std::string wanted = std::string("HOME=") + home_.path().string();
    for (const auto& process : all_processes()) {
      std::error_code error;
      const fs::path exe = fs::read_symlink("/proc/" + std::to_string(process.pid) + "/exe", error);
      if (error || exe != executable_) continue;
      const std::string environment = read_file_text("/proc/" + std::to_string(process.pid) + "/environ");
      std::size_t at = 0;
      for (std::size_t end; (end = environment.find('\0', at)) != std::string::npos; at = end + 1) {
        if (environment.compare(at, end - at, wanted) == 0) return process.pid;
      }
    }
    return 0;
  }

 private:
  fs::path started_file() const { return home_.path() / "started-ns"; }

  fs::path executable_;
  testing::TemporaryFolder home_{"qv-bench-window"};
  testing::FakeNode node_;
  fs::path starter_;
};

}  // namespace qv::bench
