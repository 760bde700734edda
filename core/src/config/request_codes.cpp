/*
 * Draws request ids from a generator that each thread seeds for itself, so no lock is needed.
 */
#include "config/request_codes.hpp"

#include <random>

namespace qv {

std::uint32_t generate_uid() {
  thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<std::uint32_t> distribution(0, kLargestRequestId);
  return distribution(generator);
}

}  // namespace qv
