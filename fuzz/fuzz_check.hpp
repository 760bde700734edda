// A fuzz target's promise that must hold for every input: a broken one stops the run with
// the input saved, as a crash would.
#pragma once

#include <cstdlib>

namespace qv::fuzzing {

inline void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace qv::fuzzing
