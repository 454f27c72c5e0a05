// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/date.hpp"

#include "core/digits.hpp"

#include <algorithm>

namespace core {

using namespace std::chrono;

Date make_date(int y, unsigned m, unsigned d) {
    return sys_days{year{y} / month{m} / day{d}};
}

Date add_days(Date d, std::int64_t n) {
    return d + days{n};
}

// Works on year and month alone, then puts the day back: 31.01.2025 + 1 gives 2025-02, whose last
// day is 28, so min(31, 28) yields 28.02.2025. A negative n borrows from the year, so 2025-01 - 1
// is 2024-12.
Date add_months(Date d, int n) {
    const year_month_day ymd{d};
    const year_month ym = year_month{ymd.year(), ymd.month()} + months{n};
    const day last = year_month_day_last{ym.year(), month_day_last{ym.month()}}.day();
    return sys_days{ym / std::min(ymd.day(), last)};
}

year_month_day writable_day(Date d) {
    // year_month_day only holds years -32767..32767, so clamp before converting.
    return year_month_day{std::clamp(d, first_writable_date, last_writable_date)};
}

// 4.1.2026 gives "04.01.2026". After writable_day the year lies in 1..9999, so the cast to
// unsigned is exact and four digits always hold it.
std::string date_text(Date d) {
    const year_month_day ymd = writable_day(d);
    std::string text;
    text.reserve(10);
    append_digits(text, unsigned{ymd.day()}, 2);
    text += '.';
    append_digits(text, unsigned{ymd.month()}, 2);
    text += '.';
    append_digits(text, static_cast<unsigned>(int{ymd.year()}), 4);
    return text;
}

std::string spoken_date(Date d) {
    static constexpr const char* weekdays[] = {"Sonntag",    "Montag",  "Dienstag", "Mittwoch",
                                               "Donnerstag", "Freitag", "Samstag"};
    static constexpr const char* months[] = {"Januar",    "Februar", "März",     "April",
                                             "Mai",       "Juni",    "Juli",     "August",
                                             "September", "Oktober", "November", "Dezember"};
    const year_month_day ymd = writable_day(d);
    // c_encoding counts Sunday as 0, which is why the table starts with Sonntag.
    std::string text = weekdays[weekday{sys_days{ymd}}.c_encoding()];
    text += ", ";
    // Width 1 writes the day without zero fill: "4. Januar", not "04. Januar".
    append_digits(text, unsigned{ymd.day()}, 1);
    text += ". ";
    text += months[unsigned{ymd.month()} - 1];
    text += ' ';
    append_digits(text, static_cast<unsigned>(int{ymd.year()}), 1);
    return text;
}

std::string spoken_marked_date(Date d) {
    return spoken_date(d) + " markiert; Eingabetaste übernimmt";
}

std::string spoken_taken_date(Date d) {
    return "Startdatum: " + spoken_date(d) + " übernommen";
}

// 24.12.2026 gives "20261224". Being of fixed width, two such texts compare as strings in the
// order of their days.
std::string date_digits(Date d) {
    const year_month_day ymd = writable_day(d);
    std::string text;
    text.reserve(8);
    append_digits(text, static_cast<unsigned>(int{ymd.year()}), 4);
    append_digits(text, unsigned{ymd.month()}, 2);
    append_digits(text, unsigned{ymd.day()}, 2);
    return text;
}

namespace {

// Takes min_digits..max_digits decimal digits from the front of text; nullopt when there are
// fewer, or when more digits follow.
std::optional<unsigned> take_number(std::string_view& text, std::size_t min_digits,
                                    std::size_t max_digits) {
    // With min 1 and max 2, "24.12.2026" yields 24 and leaves ".12.2026". For "123" the third
    // digit passes max_digits and the whole call fails. At most four digits are taken, so value
    // cannot overflow.
    std::size_t n = 0;
    unsigned value = 0;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9') {
        if (++n > max_digits) {
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned>(text[n - 1] - '0');
    }
    if (n < min_digits) {
        return std::nullopt;
    }
    text.remove_prefix(n);
    return value;
}

bool take_char(std::string_view& text, char c) {
    if (text.empty() || text.front() != c) {
        return false;
    }
    text.remove_prefix(1);
    return true;
}

} // namespace

std::optional<Date> read_date(std::string_view text) {
    std::optional<unsigned> y, m, d;
    // The fifth character chooses the form: the '-' in "2026-12-24" means year first, while
    // "24.12.2026" and "1.1.2026" have a digit there.
    if (text.size() > 4 && text[4] == '-') {
        y = take_number(text, 4, 4);
        if (take_char(text, '-')) {
            m = take_number(text, 2, 2);
        }
        if (m && take_char(text, '-')) {
            d = take_number(text, 2, 2);
        }
    } else {
        d = take_number(text, 1, 2);
        if (d && take_char(text, '.')) {
            m = take_number(text, 1, 2);
        }
        if (m && take_char(text, '.')) {
            y = take_number(text, 4, 4);
        }
    }
    // Leftover text such as a trailing blank, or any missing part, fails here. Year 0000 fails on
    // *y < 1, and four digits already bound the year by 9999.
    if (!y || !m || !d || !text.empty() || *y < 1) {
        return std::nullopt;
    }
    // ok() turns away days that do not exist, such as 29.02.2025 or month 13.
    const year_month_day ymd{year{static_cast<int>(*y)}, month{*m}, day{*d}};
    if (!ymd.ok()) {
        return std::nullopt;
    }
    return sys_days{ymd};
}

} // namespace core
