// Deadlines of tests that wait for other processes (the window, WebKitWebDriver, Xvfb, the
// fake node). A busy or small machine is slower, not broken, so every such wait is stretched
// by one factor: QV_TEST_TIME_SCALE, a positive number (default 1; `./test` sets 3 on
// machines with fewer than four cores).
#pragma once

#include <chrono>

namespace qv::testing {

// QV_TEST_TIME_SCALE, read once; 1 when unset or not a positive number.
double time_scale();

// `limit` stretched by the factor, rounded up to whole milliseconds.
template <class Rep, class Period>
std::chrono::milliseconds scaled(std::chrono::duration<Rep, Period> limit) {
  const double milliseconds = std::chrono::duration<double, std::milli>(limit).count() * time_scale();
  return std::chrono::milliseconds(static_cast<long long>(milliseconds + 0.999));
}

}  // namespace qv::testing
