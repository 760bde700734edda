// Shared constants and helpers of the FN-DSA-512 stages.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fndsa/fndsa.hpp"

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

// Raised inside the library when a stage cannot go on; the public functions turn it into
// their error result. It never leaves the library.
struct Failure {
  Error error;
};

}  // namespace fndsa::detail
