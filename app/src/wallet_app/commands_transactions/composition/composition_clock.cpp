/*
 * Turns the current time into a 32-bit count of seconds, read from a replaceable process-wide
 * clock that a mutex guards.
 */
#include "wallet_app/commands_transactions/composition/composition_clock.hpp"

#include <mutex>
#include <utility>

namespace qv {
namespace {

std::mutex clock_mutex;
CompositionClock& current_clock() {
  static CompositionClock clock;  // empty: the system clock
  return clock;
}

}  // namespace

Result<std::uint32_t> composition_time_of(std::chrono::system_clock::time_point now) {
  const auto since_epoch = now.time_since_epoch();
  // Refused before the unsigned cast below, which would turn a negative count into a huge one.
  if (since_epoch < std::chrono::system_clock::duration::zero()) {
    return fail(std::string("System clock is before 1970."));
  }
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  // Keeps the low 32 bits: 4294967297 seconds give 1.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(seconds) & 0xffffffffu);
}

Result<std::uint32_t> composition_time() {
  std::chrono::system_clock::time_point now;
  {
    std::lock_guard lock(clock_mutex);
    // A replacement clock runs with the mutex held, so it must not call composition_time or create
    // a ScopedCompositionClock.
    now = current_clock() ? current_clock()() : std::chrono::system_clock::now();
  }
  return composition_time_of(now);
}

ScopedCompositionClock::ScopedCompositionClock(CompositionClock clock) {
  std::lock_guard lock(clock_mutex);
  previous_ = std::exchange(current_clock(), std::move(clock));
}

ScopedCompositionClock::~ScopedCompositionClock() {
  std::lock_guard lock(clock_mutex);
  // Nested replacements must end in reverse order, or an outdated clock is put back.
  current_clock() = std::move(previous_);
}

}  // namespace qv
