/*
 * Calendar conversion, loan due dates and the count of overdue payments are tested in that order,
 * each building on the one before. Dates are turned into day numbers counted from 1970-01-01, and
 * unix_seconds uses this to express moments as the overdue count takes them. Period texts are d, w
 * or m, and errors come back as fixed messages.
 */
#include "common/loan_schedule.hpp"

#include <gtest/gtest.h>

namespace qv {
namespace {

constexpr std::string_view kPeriodError = "Loan payment period must be d, w, or m.";

// The result is 32 bits wide, so only dates from 1970 to early February 2106 can be expressed.
std::uint32_t unix_seconds(CalendarDate date, std::uint32_t seconds_of_day = 0) {
  return static_cast<std::uint32_t>(days_from_civil(date) * kSecondsPerDay + seconds_of_day);
}

TEST(Calendar, DayCountsRoundTrip) {
  EXPECT_EQ(days_from_civil({1970, 1, 1}), 0);
  EXPECT_EQ(days_from_civil({2000, 3, 1}), 11017);
  EXPECT_EQ(civil_from_days(-1), (CalendarDate{1969, 12, 31}));
  EXPECT_EQ(civil_from_days(19782), (CalendarDate{2024, 2, 29}));
  // The range spans about 2190 years on either side of 1970, and the step of 997 days lands on
  // varying months and days.
  for (std::int64_t days = -800000; days <= 800000; days += 997) {
    ASSERT_EQ(days_from_civil(civil_from_days(days)), days);
  }
  // Division must round down: truncating -1 / 86400 to 0 would give 1970-01-01.
  EXPECT_EQ(utc_date_of_unix_seconds(-1), (CalendarDate{1969, 12, 31}));
  EXPECT_EQ(utc_date_of_unix_seconds(4294967295), (CalendarDate{2106, 2, 7}));
}

TEST(LoanSchedule, MonthlyDatesCountFromTheStartDate) {
  // Each date is counted from the start, not from the previous date. After 29 February the 31
  // January loan returns to 31 March, where chaining would stay on the 29th.
  const std::pair<CalendarDate, std::vector<CalendarDate>> schedules[] = {
      {{2024, 1, 31}, {{2024, 1, 31}, {2024, 2, 29}, {2024, 3, 31}, {2024, 4, 30}}},
      {{2023, 1, 31}, {{2023, 1, 31}, {2023, 2, 28}}},
      {{2023, 11, 30}, {{2023, 11, 30}, {2023, 12, 30}, {2024, 1, 30}}},
      {{2024, 2, 29}, {{2024, 2, 29}, {2024, 3, 29}}},
  };
  for (const auto& [start, dates] : schedules) {
    for (std::uint32_t n = 0; n < dates.size(); ++n) {
      EXPECT_EQ(due_date(start, "m", n).value(), dates[n]) << start.year << "-" << start.month << " n=" << n;
    }
  }
  EXPECT_EQ(due_date({2024, 2, 29}, "m", 12).value(), (CalendarDate{2025, 2, 28}));
  // 255 months are 21 years and 3 months, which leads to April 2045, where day 31 is cut to 30.
  EXPECT_EQ(due_date({2024, 1, 31}, "m", 255).value(), (CalendarDate{2045, 4, 30}));
}

TEST(LoanSchedule, DailyAndWeeklyDates) {
  EXPECT_EQ(due_date({2024, 2, 28}, "d", 1).value(), (CalendarDate{2024, 2, 29}));
  EXPECT_EQ(due_date({2024, 12, 31}, "d", 1).value(), (CalendarDate{2025, 1, 1}));
  // White space around the period is ignored, but its case is not, as the errors below show.
  EXPECT_EQ(due_date({2024, 2, 22}, " w\t", 1).value(), (CalendarDate{2024, 2, 29}));
  EXPECT_EQ(due_date({2024, 5, 5}, "w", 0).value(), (CalendarDate{2024, 5, 5}));
  EXPECT_EQ(due_date({2024, 5, 5}, "d", 0).value(), (CalendarDate{2024, 5, 5}));
}

TEST(LoanSchedule, PeriodAndRangeErrors) {
  for (std::string_view period : std::initializer_list<std::string_view>{"D", "W", "M", "weekly", "", " ", "x", "dd"}) {
    const auto result = due_date({2024, 1, 1}, period, 1);
    ASSERT_FALSE(result) << period;
    EXPECT_EQ(result.error(), kPeriodError);
  }
  EXPECT_EQ(due_date({2024, 1, 1}, "d", UINT32_MAX).error(), "Daily loan payment date overflowed.");
  EXPECT_EQ(due_date({2024, 1, 1}, "w", UINT32_MAX).error(), "Weekly loan payment date overflowed.");
  EXPECT_EQ(due_date({2024, 1, 1}, "m", UINT32_MAX).error(), "Loan payment date is out of range.");
  // The last day of the maximum year has no successor, while the 30th can still move on by one
  // day.
  EXPECT_EQ(due_date({kMaximumCalendarYear, 12, 31}, "d", 1).error(), "Daily loan payment date overflowed.");
  EXPECT_TRUE(due_date({kMaximumCalendarYear, 12, 30}, "d", 1));
}

TEST(LoanSchedule, OverdueFromTheStartOfTheDayAfterTheDueDate) {
  // Daily loan started late on 2024-03-10: payment 1 is due on the 11th and overdue from
  // 00:00:00 UTC on the 12th.
  const std::uint32_t start = unix_seconds({2024, 3, 10}, 23 * 3600 + 59 * 60);
  const std::uint32_t overdue_moment = unix_seconds({2024, 3, 12});
  // Payment 0 is the start date itself and is not counted, so nothing is overdue until payment 1
  // has passed its whole day.
  EXPECT_EQ(overdue_payment_count(start, "d", 5, overdue_moment - 1).value(), 0);
  EXPECT_EQ(overdue_payment_count(start, "d", 5, overdue_moment).value(), 1);
  EXPECT_EQ(overdue_payment_count(start, "d", 5, overdue_moment + kSecondsPerDay - 1).value(), 1);
  EXPECT_EQ(overdue_payment_count(start, "d", 5, overdue_moment + kSecondsPerDay).value(), 2);
  // Never more than the payment count.
  EXPECT_EQ(overdue_payment_count(start, "d", 5, UINT32_MAX).value(), 5);
  EXPECT_EQ(overdue_payment_count(start, "w", 255, UINT32_MAX).value(), 255);
  // Monthly from 31 January: 29 February is due, overdue from 1 March.
  const std::uint32_t january = unix_seconds({2024, 1, 31}, 12 * 3600);
  EXPECT_EQ(overdue_payment_count(january, "m", 3, unix_seconds({2024, 3, 1}) - 1).value(), 0);
  EXPECT_EQ(overdue_payment_count(january, "m", 3, unix_seconds({2024, 3, 1})).value(), 1);
  // Payment 2 falls on 31 March, so it becomes overdue as April begins; the loan's noon start
  // plays no part.
  EXPECT_EQ(overdue_payment_count(january, "m", 3, unix_seconds({2024, 4, 1})).value(), 2);
}

TEST(LoanSchedule, OverdueCountErrors) {
  // With no payments the period is never judged; with one, a bad period is an error even if
  // nothing could be overdue yet.
  EXPECT_EQ(overdue_payment_count(0, "monthly", 0, UINT32_MAX).value(), 0);
  EXPECT_EQ(overdue_payment_count(0, "monthly", 1, 0).error(), kPeriodError);
  EXPECT_EQ(overdue_payment_count(0, " m ", 1, 0).value(), 0);
}

}  // namespace
}  // namespace qv
