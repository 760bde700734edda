// Proleptic Gregorian calendar dates in UTC, in integer arithmetic only.
//
// Dates are counted as days since 1970-01-01 (negative before it). The supported range is
// the years -262143 to 262142, wide enough for every timestamp a 64-bit Unix count of
// seconds can hold in practice and still small enough that a moment in seconds of any
// supported date fits in 64 bits with room to spare.
#pragma once

#include <cstdint>
#include <optional>

namespace qv {

struct CalendarDate {
  std::int64_t year;
  unsigned month;  // 1 to 12
  unsigned day;    // 1 to the month's length

  friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

inline constexpr std::int64_t kMinimumCalendarYear = -262143;
inline constexpr std::int64_t kMaximumCalendarYear = 262142;
inline constexpr std::int64_t kSecondsPerDay = 86400;

constexpr bool is_leap_year(std::int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

constexpr unsigned days_in_month(std::int64_t year, unsigned month) {
  constexpr unsigned lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : lengths[month - 1];
}

// Days since 1970-01-01 of a valid date (any year that fits the arithmetic).
constexpr std::int64_t days_from_civil(const CalendarDate& date) {
  const std::int64_t y = static_cast<std::int64_t>(date.year) - (date.month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t year_of_era = y - era * 400;
  const std::int64_t month_index = date.month > 2 ? date.month - 3 : date.month + 9;
  const std::int64_t day_of_year = (153 * month_index + 2) / 5 + date.day - 1;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

// The date `days` days after 1970-01-01.
constexpr CalendarDate civil_from_days(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t day_of_era = days - era * 146097;
  const std::int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t month_index = (5 * day_of_year + 2) / 153;
  const unsigned day = static_cast<unsigned>(day_of_year - (153 * month_index + 2) / 5 + 1);
  const unsigned month = static_cast<unsigned>(month_index < 10 ? month_index + 3 : month_index - 9);
  return CalendarDate{year_of_era + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

constexpr bool is_supported_year(std::int64_t year) {
  return year >= kMinimumCalendarYear && year <= kMaximumCalendarYear;
}

// The date `days` after 1970-01-01, or absent outside the supported range.
constexpr std::optional<CalendarDate> supported_date_from_days(std::int64_t days) {
  constexpr std::int64_t first = days_from_civil({kMinimumCalendarYear, 1, 1});
  constexpr std::int64_t last = days_from_civil({kMaximumCalendarYear, 12, 31});
  if (days < first || days > last) return std::nullopt;
  return civil_from_days(days);
}

// The UTC calendar date of a Unix time in seconds (the time of day dropped), or absent
// outside the supported range.
constexpr std::optional<CalendarDate> utc_date_of_unix_seconds(std::int64_t seconds) {
  const std::int64_t days = seconds >= 0 ? seconds / kSecondsPerDay : -((-(seconds + 1)) / kSecondsPerDay) - 1;
  return supported_date_from_days(days);
}

}  // namespace qv
