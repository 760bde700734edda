/*
 * Turns a start date and a period into due dates by adding to a day count or a month count. The
 * overdue count asks for each due date in turn, from payment 1, and compares the following
 * midnight with the given time.
 */
#include "common/loan_schedule.hpp"

#include <algorithm>

#include "common/text.hpp"

namespace qv {

Result<CalendarDate> due_date(const CalendarDate& start, std::string_view period, std::uint32_t payment_number) {
  period = trim_white_space(period);
  const std::int64_t start_days = days_from_civil(start);
  if (period == "d") {
    const auto date = supported_date_from_days(start_days + payment_number);
    if (!date) return fail("Daily loan payment date overflowed.");
    return *date;
  }
  if (period == "w") {
    const auto date = supported_date_from_days(start_days + std::int64_t{7} * payment_number);
    if (!date) return fail("Weekly loan payment date overflowed.");
    return *date;
  }
  if (period == "m") {
    const std::int64_t months = start.year * 12 + (start.month - 1) + payment_number;
    // Division rounded down, so that a negative count still leaves a month from 1 to 12: -1 gives
    // year -1, month 12.
    const std::int64_t year = months >= 0 ? months / 12 : -((-months - 1) / 12) - 1;
    const unsigned month = static_cast<unsigned>(months - year * 12) + 1;
    if (!is_supported_year(year)) return fail("Loan payment date is out of range.");
    // From 31 January 2024, payment 1 falls on 29 February and payment 2 on 31 March.
    return CalendarDate{year, month, std::min(start.day, days_in_month(year, month))};
  }
  return fail("Loan payment period must be d, w, or m.");
}

Result<std::uint8_t> overdue_payment_count(std::uint32_t start_time, std::string_view period,
                                           std::uint8_t payment_count, std::uint32_t now) {
  const auto start = utc_date_of_unix_seconds(start_time);
  if (!start) return fail("Invalid loan start timestamp.");
  std::uint8_t overdue = 0;
  // The counter is wider than `payment_count`; an 8-bit one would wrap at 255 and never end the
  // loop.
  for (unsigned payment = 1; payment <= payment_count; ++payment) {
    const auto due = due_date(*start, period, payment);
    if (!due) return tl::unexpected(due.error());
    const auto next_day = supported_date_from_days(days_from_civil(*due) + 1);
    if (!next_day) return fail("Loan overdue timestamp overflowed.");
    const std::int64_t overdue_from = days_from_civil(*next_day) * kSecondsPerDay;
    // Due dates never move backwards, so no later payment can be overdue, and a later date out of
    // range is not reported.
    if (overdue_from > static_cast<std::int64_t>(now)) break;
    ++overdue;
  }
  return overdue;
}

}  // namespace qv
