#include "common/os_error.hpp"

#include <cerrno>
#include <cstring>

#include "common/c_locale.hpp"

namespace qv {

std::string os_error_text(int error_number) {
  // The English text whatever the user's locale: the texts are compared and quoted as they are.
  const char* text = ::strerror_l(error_number, c_locale());
  return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

std::string last_os_error_text() { return os_error_text(errno); }

}  // namespace qv
