// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace core {

// A whole day of the proleptic Gregorian calendar, counted from 1970-01-01 (64-bit count).
using Date = std::chrono::sys_days;

// The first and the last day that the date texts can show.
inline constexpr Date first_writable_date{std::chrono::year{1} / std::chrono::January / 1};
inline constexpr Date last_writable_date{std::chrono::year{9999} / std::chrono::December / 31};

// year, month and day must form a valid date of the years -32767..32767.
Date make_date(int year, unsigned month, unsigned day);

// Plain day counting: month ends, year ends and 29 February carry over. No range check.
Date add_days(Date d, std::int64_t n);

// The same day of the month n months later (earlier for n < 0), or that month's last day where
// it is shorter: 31.01. + 1 is 28.02. or 29.02. The result must lie in the years -32767..32767.
Date add_months(Date d, int n);

// The calendar day of d, with d first pulled into [01.01.0001, 31.12.9999].
std::chrono::year_month_day writable_day(Date d);

// "DD.MM.YYYY", zero-filled, fixed full stops whatever the locale.
// Days after 31.12.9999 read "31.12.9999", days before 01.01.0001 read "01.01.0001".
std::string date_text(Date d);

// The day as a German speaker says it, with its weekday: "Donnerstag, 24. Dezember 2026".
// Saturated like date_text.
std::string spoken_date(Date d);
// The calendar's marked day at Space: spoken_date, then that Enter takes it.
std::string spoken_marked_date(Date d);
// The day Enter took in the calendar: "Startdatum: Donnerstag, 24. Dezember 2026 übernommen".
std::string spoken_taken_date(Date d);

// "YYYYMMDD" as an iCalendar DATE value, saturated like date_text.
std::string date_digits(Date d);

// A date typed as "DD.MM.YYYY" (day and month also of one digit) or as "YYYY-MM-DD": a real day of
// the years 0001..9999, or nullopt for anything else (no blanks, no signs, no other separators).
std::optional<Date> read_date(std::string_view text);

} // namespace core
