// The window shell's costs: serving index.html from the embedded store, a bridge round trip
// of get_app_status measured inside the page (so the driver's own overhead is left out), and
// start-up to first paint of the real executable under Xvfb.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "shell/page_files.hpp"
#include "support/webdriver_session.hpp"
#include "support/xvfb_display.hpp"

namespace {

namespace fs = std::filesystem;

void BM_ServeIndexHtml(benchmark::State& state) {
  for (auto _ : state) {
    qv::PageResponse response = qv::serve_page_request("qv://localhost/index.html");
    // Keeps the compiler from dropping a response that nothing else reads.
    benchmark::DoNotOptimize(response.body.data());
  }
}
BENCHMARK(BM_ServeIndexHtml);

// Each iteration is the mean of 20 sequential calls, timed with performance.now() in the page.
void BM_BridgeRoundTripGetAppStatus(benchmark::State& state) {
  const fs::path home = fs::temp_directory_path() / ("qv-bench-bridge-" + std::to_string(::getpid()));
  fs::create_directories(home);
  auto session = qv::testing::WebDriverSession::start(QV_WALLET_EXECUTABLE, home);
  if (!session) {
    state.SkipWithError(session.error().c_str());
    return;
  }
  std::unique_ptr<qv::testing::WebDriverSession> owner(*session);
  // The timed script calls through this object, so the page must have set it up before the first
  // iteration.
  owner->wait_for("return !!(window.__QV__ && window.__QV__.core);", true, std::chrono::seconds(20));
  for (auto _ : state) {
    auto elapsed = owner->execute_async(R"JS(
      const done = arguments[arguments.length - 1];
      (async () => {
        const start = performance.now();
        for (let i = 0; i < 20; i++) await window.__QV__.core.invoke('get_app_status');
        done((performance.now() - start) / 20);
      })();
    )JS");
    if (!elapsed || !elapsed->is_number()) {
      state.SkipWithError("round trip failed");
      break;
    }
    // The page reports milliseconds and SetIterationTime takes seconds: 20 calls in 30 ms give
    // 1.5, stored as 0.0015 and shown as 1500 microseconds.
    state.SetIterationTime(elapsed->get<double>() / 1000.0);
  }
  // Ends the session before its home folder is deleted, instead of at the end of the scope.
  owner.reset();
  fs::remove_all(home);
}
BENCHMARK(BM_BridgeRoundTripGetAppStatus)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(50);

// From starting the process until the start page has painted (load finished and two frames).
void BM_StartupToFirstPaint(benchmark::State& state) {
  // One display serves all the iterations, so its own start-up is not part of the measured time.
  auto display = qv::testing::XvfbDisplay::start();
  if (!display) {
    state.SkipWithError(display.error().c_str());
    return;
  }
  const fs::path home = fs::temp_directory_path() / ("qv-bench-start-" + std::to_string(::getpid()));
  fs::create_directories(home);
  for (auto _ : state) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) break;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard error becomes the pipe's write end, which is where the first-paint
    // marker is looked for.
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
    // Taken just before the spawn, so creating the process counts towards the result.
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = qv::testing::spawn(
        {QV_WALLET_EXECUTABLE},
        qv::testing::environment_with({"DISPLAY=" + (*display)->name(), "HOME=" + home.string(),
                                       "QV_REPORT_FIRST_PAINT=1",
                                       "ASAN_OPTIONS=detect_leaks=0"}),
        &actions);
    // The parent's write end is closed next: while it stayed open, read could not report end of
    // file after the child exits.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    std::string output;
    pollfd readable{pipe_fds[0], POLLIN, 0};
    // The marker may arrive split over two reads, so the whole collected output is searched each
    // time. The 20 seconds bound each wait for output, not the whole start.
    while (output.find("first-paint-ms") == std::string::npos && ::poll(&readable, 1, 20000) == 1) {
      char buffer[512];
      const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      output.append(buffer, static_cast<std::size_t>(n));
    }
    // Read before the child is ended, so shutting it down is not timed. The result is the parent's
    // own clock, not the number the child prints.
    const auto painted = std::chrono::steady_clock::now();
    ::close(pipe_fds[0]);
    qv::testing::end_process(pid);
    // A timeout, a failed poll or read, and a child that exits early all end the loop above
    // without the marker and are reported here.
    if (output.find("first-paint-ms") == std::string::npos) {
      state.SkipWithError("no first paint reported");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(painted - started).count());
  }
  fs::remove_all(home);
}
BENCHMARK(BM_StartupToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
