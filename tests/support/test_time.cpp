/*
 * Reads the factor for stretching time limits from the environment and keeps it for the whole
 * process.
 */
#include "support/test_time.hpp"

#include <cmath>
#include <cstdlib>
#include <string>

namespace qv::testing {

double time_scale() {
  static const double factor = [] {
    const char* text = std::getenv("QV_TEST_TIME_SCALE");
    if (text == nullptr) return 1.0;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // Text such as `3x`, `nan` or `0` gives 1.
    if (end == text || *end != '\0' || !std::isfinite(value) || value <= 0) return 1.0;
    return value;
  }();
  return factor;
}

}  // namespace qv::testing
