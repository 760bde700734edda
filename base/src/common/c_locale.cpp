/*
 * Makes one "C" locale object on first use and parses doubles with it.
 */
#include "common/c_locale.hpp"

#include <cstdlib>

namespace qv {

locale_t c_locale() {
  static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

double parse_double_in_c_locale(const std::string& text) { return ::strtod_l(text.c_str(), nullptr, c_locale()); }

}  // namespace qv
