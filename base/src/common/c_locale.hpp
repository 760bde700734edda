// The "C" locale, for the calls whose result would otherwise follow the locale that the
// window sets at start-up (`setlocale(LC_ALL, "")`): a German or French user's locale reads
// "2.5" as 2 and translates the system's error texts. Numbers in files and texts a person
// reads are always in the "C" form.
#pragma once

#include <locale.h>

#include <string>

namespace qv {

// Made once; never freed.
locale_t c_locale();

// strtod() in the "C" locale: the longest prefix of `text` that is a number, its value
// (HUGE_VAL for a value beyond the double range, 0 or a subnormal below it).
double parse_double_in_c_locale(const std::string& text);

}  // namespace qv
