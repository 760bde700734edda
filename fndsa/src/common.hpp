// Shared constants and helpers of the FN-DSA-512 stages.
#pragma once

#include <array>
#include <cfenv>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "fndsa/fndsa.hpp"

// Signing and key generation need binary64 arithmetic exactly as IEEE 754 defines it, each
// operation rounded once and on its own: no wider intermediates, no fused or reassociated
// operations, no assumption that values are finite.
static_assert(std::numeric_limits<double>::is_iec559, "FN-DSA needs IEEE 754 binary64 doubles");
#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error "FN-DSA needs floating-point expressions evaluated in their own type (FLT_EVAL_METHOD 0; on x86, SSE2 rather than x87)"
#endif
#if defined(__FAST_MATH__)
#error "FN-DSA must not be built with -ffast-math: it removes the checks for non-finite values and reorders arithmetic"
#endif

namespace fndsa::detail {

inline constexpr unsigned kLogN = 9;
inline constexpr std::size_t kN = 512;
inline constexpr std::uint32_t kQ = 12289;
inline constexpr std::size_t kNonceSize = 40;
// Accept iff ||s1||^2 + ||s2||^2 <= this bound.
inline constexpr std::uint32_t kSignatureNormBound = 34034726;

// Overwrites memory in a way the optimiser may not remove.
void wipe(void* data, std::size_t size);

// A fixed array that wipes itself when released; for every secret intermediate value.
template <typename T, std::size_t N>
struct SecretArray : std::array<T, N> {
  SecretArray() : std::array<T, N>{} {}
  SecretArray(const SecretArray&) = delete;
  SecretArray& operator=(const SecretArray&) = delete;
  ~SecretArray() { wipe(this->data(), sizeof(T) * N); }
};

// A heap buffer of fixed size that wipes itself when released.
template <typename T>
class SecretBuffer {
 public:
  explicit SecretBuffer(std::size_t size) : data_(size) {}
  SecretBuffer(const SecretBuffer&) = delete;
  SecretBuffer& operator=(const SecretBuffer&) = delete;
  ~SecretBuffer() { wipe(data_.data(), data_.size() * sizeof(T)); }
  T* data() { return data_.data(); }
  const T* data() const { return data_.data(); }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  std::size_t size() const { return data_.size(); }

 private:
  std::vector<T> data_;
};

// Round-to-nearest for the lifetime of the object, whatever mode the thread had; the old
// mode comes back on release. Every public function that computes in floating point holds
// one, so another library's fesetround cannot change a key or a signature.
class RoundToNearest {
 public:
  RoundToNearest() : saved_(std::fegetround()) {
    if (saved_ != FE_TONEAREST) std::fesetround(FE_TONEAREST);
  }
  ~RoundToNearest() {
    if (saved_ != FE_TONEAREST) std::fesetround(saved_);
  }
  RoundToNearest(const RoundToNearest&) = delete;
  RoundToNearest& operator=(const RoundToNearest&) = delete;

 private:
  int saved_;
};

// The integer nearest to x, ties to even, for |x| < 2^62, in any rounding mode and without a
// branch on x: the conversion truncates, and x minus its integer part is exact.
inline std::int64_t round_to_integer(double x) {
  const std::int64_t t = static_cast<std::int64_t>(x);
  const double fraction = x - static_cast<double>(t);
  const std::int64_t odd = t & 1;
  const std::int64_t up = static_cast<std::int64_t>(fraction > 0.5) | (static_cast<std::int64_t>(fraction == 0.5) & odd);
  const std::int64_t down = static_cast<std::int64_t>(fraction < -0.5) | (static_cast<std::int64_t>(fraction == -0.5) & odd);
  return t + up - down;
}

// Raised inside the library when a stage cannot go on; the public functions turn it into
// their error result. It never leaves the library.
struct Failure {
  Error error;
};

}  // namespace fndsa::detail
