// Deadlines of tests that wait for other processes (the window, WebKitWebDriver, Xvfb, the
// fake node). A busy or small machine is slower, not broken, so every such wait is stretched
// by one factor: QV_TEST_TIME_SCALE, a positive number (default 1; `./test` sets 3 on
// machines with fewer than four cores).
#pragma once

#include <chrono>
#include <thread>

namespace qv::testing {

// QV_TEST_TIME_SCALE, read once; 1 when unset or not a positive number.
double time_scale();

// `limit` stretched by the factor, rounded up to whole milliseconds.
template <class Rep, class Period>
std::chrono::milliseconds scaled(std::chrono::duration<Rep, Period> limit) {
  const double milliseconds = std::chrono::duration<double, std::milli>(limit).count() * time_scale();
  return std::chrono::milliseconds(static_cast<long long>(milliseconds + 0.999));
}

// Polls `done` every 50 ms until it holds or `limit` (stretched by the factor) passes; answers
// whether it held.
template <typename Done>
bool wait_until(Done done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + scaled(limit);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace qv::testing
