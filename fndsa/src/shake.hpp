// SHAKE256 through OpenSSL's EVP interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace fndsa::detail {

class Shake256 {
 public:
  Shake256();
  ~Shake256();
  Shake256(const Shake256&) = delete;
  Shake256& operator=(const Shake256&) = delete;

  void absorb(std::span<const std::uint8_t> data);
  // Ends the input and writes the first out.size() bytes of output. Once per input.
  void squeeze(std::span<std::uint8_t> out);
  // Starts a new input.
  void reset();

 private:
  void* context_;
};

}  // namespace fndsa::detail
