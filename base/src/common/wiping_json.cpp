#include "common/wiping_json.hpp"

#include <string>

#include "common/secret.hpp"

namespace qv {

void wipe_json_strings(Json& document) noexcept {
  if (document.is_string()) {
    std::string& text = document.get_ref<std::string&>();
    // The whole capacity: a short string's bytes stay in its inline buffer once moved away.
    secure_wipe(text.data(), text.capacity());
  } else if (document.is_structured()) {
    for (Json& item : document) wipe_json_strings(item);
  }
}

WipingJson& WipingJson::operator=(WipingJson&& other) noexcept {
  if (this != &other) {
    wipe_json_strings(value_);
    value_ = std::move(other.value_);
    other.value_ = nullptr;
  }
  return *this;
}

WipingJson& WipingJson::operator=(Json&& value) noexcept {
  wipe_json_strings(value_);
  value_ = std::move(value);
  return *this;
}

Json WipingJson::release() noexcept {
  Json value = std::move(value_);
  value_ = nullptr;
  return value;
}

}  // namespace qv
