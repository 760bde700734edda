// The time a composed transaction carries: the system clock in whole seconds since
// 1970-01-01T00:00:00Z, reduced to its low 32 bits (so it wraps after 2106, as the ledger's
// u32 field does). The clock can be replaced, for tests that need fixed or far times.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "common/result.hpp"

namespace qv {

using CompositionClock = std::function<std::chrono::system_clock::time_point()>;

// The composition time of now, or "System clock is before 1970.".
Result<std::uint32_t> composition_time();

// The composition time of `now`.
Result<std::uint32_t> composition_time_of(std::chrono::system_clock::time_point now);

// Replaces the clock of every composition while it lives, and puts the previous one back.
class ScopedCompositionClock {
 public:
  explicit ScopedCompositionClock(CompositionClock clock);
  ScopedCompositionClock(const ScopedCompositionClock&) = delete;
  ScopedCompositionClock& operator=(const ScopedCompositionClock&) = delete;
  ~ScopedCompositionClock();

 private:
  CompositionClock previous_;
};

}  // namespace qv
