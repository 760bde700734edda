/*
 * Puts the whole process under a locale with a decimal comma, trying the installed one first and
 * building it with localedef only when that fails to load. The constructor does not report failure
 * by throwing but leaves a text in problem_. The destructor sets "C" and puts LOCPATH back as the
 * constructor found it.
 */
#include "support/decimal_comma_locale.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace qv::testing {

namespace {

constexpr const char* kLocale = "de_DE.UTF-8";

// localedef's exit status: 0, or 1 for warnings only (the output is then still written).
bool generate_locale(const std::string& folder, std::string& problem) {
  const std::string output = folder + "/" + kLocale;
  const char* argv[] = {"localedef", "-i", "de_DE", "-f", "UTF-8", output.c_str(), nullptr};
  pid_t child = 0;
  // posix_spawnp returns the error number itself, so strerror gets that value and not errno.
  if (const int spawned = ::posix_spawnp(&child, "localedef", nullptr, nullptr, const_cast<char* const*>(argv), environ);
      spawned != 0) {
    problem = std::string("cannot run localedef (./setup installs Debian's locales): ") + std::strerror(spawned);
    return false;
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) > 1) {
    problem = "localedef -i de_DE -f UTF-8 failed (status " + std::to_string(status) + ")";
    return false;
  }
  return true;
}

}  // namespace

DecimalCommaLocale::DecimalCommaLocale() {
  if (const char* locpath = std::getenv("LOCPATH")) previous_locpath_ = locpath;
  if (std::setlocale(LC_ALL, kLocale) == nullptr) {
    // Held in a member because LOCPATH names this folder until the destructor's body has reset it;
    // members are destroyed only after that body.
    generated_.emplace("qv-locale");
    if (!generate_locale(generated_->path().string(), problem_)) return;
    ::setenv("LOCPATH", generated_->path().c_str(), 1);
    if (std::setlocale(LC_ALL, kLocale) == nullptr) {
      problem_ = std::string("the generated ") + kLocale + " does not load";
      return;
    }
  }
  if (std::strcmp(std::localeconv()->decimal_point, ",") != 0) {
    problem_ = std::string(kLocale) + " has no decimal comma";
  }
}

DecimalCommaLocale::~DecimalCommaLocale() {
  std::setlocale(LC_ALL, "C");
  if (previous_locpath_) {
    ::setenv("LOCPATH", previous_locpath_->c_str(), 1);
  } else {
    ::unsetenv("LOCPATH");
  }
}

}  // namespace qv::testing
