// The German locale (a decimal comma, translated system texts) for the process while the value
// lives, as the window's setlocale(LC_ALL, "") would set it for a German user; "C" again
// afterwards. Where de_DE.UTF-8 is not installed it is generated with localedef (Debian's
// `locales`, which ./setup installs) into a temporary folder that LOCPATH names, so that no
// system change is needed. A test checks `problem()` and fails when it is not empty: a
// missing locale must never let a test pass unchecked.
#pragma once

#include <optional>
#include <string>

#include "support/temporary_folder.hpp"

namespace qv::testing {

class DecimalCommaLocale {
 public:
  DecimalCommaLocale();
  DecimalCommaLocale(const DecimalCommaLocale&) = delete;
  DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;
  ~DecimalCommaLocale();

  // Empty once the locale is in force with a decimal comma; else why not.
  const std::string& problem() const { return problem_; }

 private:
  std::optional<TemporaryFolder> generated_;
  std::optional<std::string> previous_locpath_;
  std::string problem_;
};

}  // namespace qv::testing
