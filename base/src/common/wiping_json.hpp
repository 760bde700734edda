// A JSON value that may hold secrets (a call's arguments, an answer with a private key): its
// strings are overwritten in place before the value is released, reassigned or moved into
// another holder's place. Moving the holder moves the value's buffers, never their bytes.
//
// nlohmann's JSON keeps every string in a heap block of its own and moves values by pointer,
// so a value moved out of a holder (`release`, or a member taken with `std::move(holder->at(key))`)
// leaves nothing behind; code that copies strings out of it (`get<std::string>()`, `dump()`)
// makes copies the holder cannot reach and must wipe them itself. Object keys are not wiped.
#pragma once

#include <utility>

#include "common/json.hpp"

namespace qv {

// Overwrites every string value of `document` (at any depth) in place, their whole capacity.
void wipe_json_strings(Json& document) noexcept;

class WipingJson {
 public:
  WipingJson() = default;  // null
  explicit WipingJson(Json&& value) noexcept : value_(std::move(value)) {}
  WipingJson(WipingJson&& other) noexcept : value_(std::move(other.value_)) { other.value_ = nullptr; }
  WipingJson& operator=(WipingJson&& other) noexcept;
  // Wipes the value held and takes `value` in its place.
  WipingJson& operator=(Json&& value) noexcept;
  WipingJson(const WipingJson&) = delete;
  WipingJson& operator=(const WipingJson&) = delete;
  ~WipingJson() { wipe_json_strings(value_); }

  static WipingJson object() { return WipingJson(Json::object()); }

  Json& get() noexcept { return value_; }
  const Json& get() const noexcept { return value_; }
  Json& operator*() noexcept { return value_; }
  const Json& operator*() const noexcept { return value_; }
  Json* operator->() noexcept { return &value_; }
  const Json* operator->() const noexcept { return &value_; }

  // Hands the value over unwiped and leaves null behind: for a callee that takes a plain
  // `Json` and wipes it itself.
  [[nodiscard]] Json release() noexcept;

  // Overwrites the strings now (the value keeps its shape, its strings hold zero bytes).
  void wipe() noexcept { wipe_json_strings(value_); }

 private:
  Json value_;
};

}  // namespace qv
