/*
 * Overwrites secrets with OPENSSL_cleanse before their memory is reused or freed. Both holders end
 * a value's life in wipe(), which cleanses the whole capacity and then empties the container.
 * Assignments wipe the old value before taking the new one, and moves also wipe the source.
 */
#include "common/secret.hpp"

#include <openssl/crypto.h>

namespace qv {

void secure_wipe(void* data, std::size_t size) {
  // A vector that never allocated may return null from data(), so wiping an empty SecretBytes does
  // nothing.
  if (data != nullptr && size != 0) OPENSSL_cleanse(data, size);
}

SecretString::SecretString(std::string_view text) : value_(text) {}

SecretString::SecretString(std::string&& text) : value_(std::move(text)) {
  // A short string lives in the source's inline buffer and is copied, not moved.
  secure_wipe(text.data(), text.capacity());
  text.clear();
}

SecretString::SecretString(const SecretString& other) : value_(other.value_) {}

SecretString::SecretString(SecretString&& other) noexcept : value_(std::move(other.value_)) {
  other.wipe();
}

SecretString& SecretString::operator=(const SecretString& other) {
  // Without this check, self-assignment would wipe the value it is about to copy.
  if (this != &other) {
    wipe();
    value_ = other.value_;
  }
  return *this;
}

SecretString& SecretString::operator=(SecretString&& other) noexcept {
  if (this != &other) {
    // Must precede the assignment, which may free the old buffer or overwrite only its start: 10
    // characters over 40 would leave a readable tail.
    wipe();
    value_ = std::move(other.value_);
    other.wipe();
  }
  return *this;
}

SecretString::~SecretString() { wipe(); }

void SecretString::clear() { wipe(); }

void SecretString::wipe() {
  // capacity() covers both the inline buffer and a heap buffer.
  secure_wipe(value_.data(), value_.capacity());
  value_.clear();
}

SecretBytes& SecretBytes::operator=(const SecretBytes& other) {
  if (this != &other) {
    wipe();
    value_ = other.value_;
  }
  return *this;
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
  if (this != &other) {
    wipe();
    value_ = std::move(other.value_);
    other.wipe();
  }
  return *this;
}

void SecretBytes::wipe() {
  secure_wipe(value_.data(), value_.capacity());
  value_.clear();
}

}  // namespace qv
