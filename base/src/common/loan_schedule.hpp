// Due dates and overdue counts of a loan contract's payments.
//
// A contract fixes a start time, a payment period ("d" daily, "w" weekly, "m" monthly) and
// a number of payments. Payment n falls due n days, n weeks or n calendar months after the
// start date (monthly dates are always counted from the start date itself, the day lowered
// to the end of a shorter month), and payment 0 on the start date. A payment is overdue from
// 00:00:00 UTC of the day after its due date. Only integer arithmetic is used, with 64-bit
// sums for the moments in seconds. Pure functions.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/calendar.hpp"
#include "common/result.hpp"

namespace qv {

// The due date of payment `payment_number`, or one of "Loan payment period must be d, w, or
// m.", "Daily loan payment date overflowed.", "Weekly loan payment date overflowed.",
// "Loan payment date is out of range.". The period is trimmed of white space first.
Result<CalendarDate> due_date(const CalendarDate& start, std::string_view period, std::uint32_t payment_number);

// How many of the `payment_count` payments are overdue at `now` (Unix seconds): payments
// 1, 2, ... in turn, stopping at the first one that is not overdue yet. With no payments the
// answer is 0 and the period is never looked at. The errors of due_date pass unchanged,
// besides "Invalid loan start timestamp." and "Loan overdue timestamp overflowed.".
Result<std::uint8_t> overdue_payment_count(std::uint32_t start_time, std::string_view period,
                                           std::uint8_t payment_count, std::uint32_t now);

}  // namespace qv
