// Holders for secrets (private keys, wallet keys, decrypted text) that wipe their memory
// when released, moved from or reassigned.
//
// The content is reachable only through explicit accessors, so a secret cannot end up in a
// formatted error text by accident. Copies are allowed (the session keeps its own copy of
// the keys) and each copy wipes itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Overwrites `size` bytes at `data` in a way the optimiser may not remove.
void secure_wipe(void* data, std::size_t size);

class SecretString {
 public:
  SecretString() = default;
  explicit SecretString(std::string_view text);
  // Takes over `text` and wipes what is left in the moved-from string.
  explicit SecretString(std::string&& text);
  SecretString(const SecretString& other);
  SecretString(SecretString&& other) noexcept;
  SecretString& operator=(const SecretString& other);
  SecretString& operator=(SecretString&& other) noexcept;
  ~SecretString();

  std::string_view view() const { return value_; }
  const char* c_str() const { return value_.c_str(); }
  std::size_t size() const { return value_.size(); }
  bool empty() const { return value_.empty(); }
  void clear();

  friend bool operator==(const SecretString& a, const SecretString& b) { return a.value_ == b.value_; }
  // Comparing reveals nothing beyond equality (tests compare command answers this way).
  friend bool operator==(const SecretString& a, std::string_view b) { return a.value_ == b; }

 private:
  void wipe();
  std::string value_;
};

class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(std::size_t size) : value_(size, 0) {}
  explicit SecretBytes(std::span<const std::uint8_t> bytes) : value_(bytes.begin(), bytes.end()) {}
  explicit SecretBytes(std::vector<std::uint8_t>&& bytes) : value_(std::move(bytes)) {}
  SecretBytes(const SecretBytes& other) : value_(other.value_) {}
  SecretBytes(SecretBytes&& other) noexcept : value_(std::move(other.value_)) { other.wipe(); }
  SecretBytes& operator=(const SecretBytes& other);
  SecretBytes& operator=(SecretBytes&& other) noexcept;
  ~SecretBytes() { wipe(); }

  std::span<const std::uint8_t> span() const { return value_; }
  std::span<std::uint8_t> mutable_span() { return value_; }
  const std::uint8_t* data() const { return value_.data(); }
  std::uint8_t* data() { return value_.data(); }
  std::size_t size() const { return value_.size(); }
  bool empty() const { return value_.empty(); }

  friend bool operator==(const SecretBytes& a, const SecretBytes& b) { return a.value_ == b.value_; }

 private:
  void wipe();
  std::vector<std::uint8_t> value_;
};

}  // namespace qv
