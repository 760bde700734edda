// Random bytes for key generation and signing.
//
// `RandomSource` hands out bytes from a buffer that a subclass refills, so the per-byte
// cost is an inline load. `thread_random()` is this thread's generator: ChaCha20 keyed
// from the operating system (getrandom), with fast key erasure (each refill's first 32
// bytes become the next key, so earlier output cannot be recomputed from the state), and
// re-seeded in a child process after fork.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fndsa::detail {

class RandomSource {
 public:
  virtual ~RandomSource() = default;

  std::uint8_t next_byte() {
    if (position_ == size_) refill_buffer();
    return buffer_[position_++];
  }
  void fill(std::uint8_t* out, std::size_t count);

 protected:
  // Sets buffer_, size_ (> 0) and position_ = 0, or throws Failure.
  virtual void refill() = 0;

  const std::uint8_t* buffer_ = nullptr;
  std::size_t size_ = 0;
  std::size_t position_ = 0;

 private:
  void refill_buffer();
};

// This thread's generator; throws Failure{random_failed} when the OS source fails.
RandomSource& thread_random();

// Reads exactly `count` bytes from the operating system's random source.
bool os_random(std::uint8_t* out, std::size_t count);

}  // namespace fndsa::detail
