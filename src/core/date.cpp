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

year_month_day writable_day(Date d) {
    // year_month_day only holds years -32767..32767, so clamp before converting.
    return year_month_day{std::clamp(d, first_writable_date, last_writable_date)};
}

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

std::string date_digits(Date d) {
    const year_month_day ymd = writable_day(d);
    std::string text;
    text.reserve(8);
    append_digits(text, static_cast<unsigned>(int{ymd.year()}), 4);
    append_digits(text, unsigned{ymd.month()}, 2);
    append_digits(text, unsigned{ymd.day()}, 2);
    return text;
}

} // namespace core
