// SPDX-License-Identifier: GPL-3.0-or-later
// The series for any start the calendar can give, any 32-bit interval and any count: the list
// has its lines, each a date text, running in the step's direction, and where the start lies
// in the writable range each date is the start plus k steps, by a day count of its own.
#include "core/series.hpp"
#include "fuzz_support.hpp"

#include <algorithm>
#include <optional>
#include <string>

namespace {

using core::Date;

constexpr std::int64_t first_day = -719162; // 01.01.0001, counted from 01.01.1970
constexpr std::int64_t last_day = 2932896;  // 31.12.9999

struct Day {
    std::int64_t year;
    int month, day;
    auto operator<=>(const Day&) const = default;
};

// The calendar day of a day number (from 01.01.1970) through the Julian day number
// (Fliegel and Van Flandern), not the library's way.
Day day_of(std::int64_t n) {
    std::int64_t l = n + 2440588 + 68569;
    const std::int64_t c = 4 * l / 146097;
    l -= (146097 * c + 3) / 4;
    const std::int64_t i = 4000 * (l + 1) / 1461001;
    l = l - 1461 * i / 4 + 31;
    const std::int64_t j = 80 * l / 2447;
    const int day = static_cast<int>(l - 2447 * j / 80);
    l = j / 11;
    const int month = static_cast<int>(j + 2 - 12 * l);
    return {100 * (c - 49) + i + l, month, day};
}

std::string two(int v) {
    return {static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
}

std::string text_of(std::int64_t n) {
    const Day d = day_of(std::clamp(n, first_day, last_day));
    const int y = static_cast<int>(d.year);
    return two(d.day) + "." + two(d.month) + "." + two(y / 100) + two(y % 100);
}

// The day a DD.MM.YYYY text names, or nullopt when the text has another form.
std::optional<Day> parsed(std::string_view text) {
    const auto digit = [&](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
    if (text.size() != 10 || text[2] != '.' || text[5] != '.') {
        return std::nullopt;
    }
    for (const std::size_t i : {0, 1, 3, 4, 6, 7, 8, 9}) {
        if (!digit(i)) {
            return std::nullopt;
        }
    }
    const auto number = [&](std::size_t at, std::size_t n) {
        int v = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            v = v * 10 + (text[i] - '0');
        }
        return v;
    };
    const Day d{number(6, 4), number(3, 2), number(0, 2)};
    if (d.year < 1 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31) {
        return std::nullopt;
    }
    return d;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const auto where = in.take<std::uint8_t>();
    const auto offset = in.take<std::int32_t>();
    const auto intervall = in.take<std::int32_t>();
    const bool wochen = (in.take<std::uint8_t>() & 1) != 0;
    const auto count = in.take<std::int32_t>();

    // Starts anywhere in the years -32767..32767 that a date can be made of, most often near the
    // ends of the writable range, where the texts saturate.
    constexpr std::int64_t lowest = -12687428, highest = 11248737; // 01.01.-32767, 31.12.32767
    std::int64_t start = 0;
    switch (where % 4) {
    case 0:
        start = lowest + static_cast<std::int64_t>(static_cast<std::uint32_t>(offset)) %
                             (highest - lowest + 1);
        break;
    case 1:
        start = first_day + offset % 100000;
        break;
    case 2:
        start = last_day + offset % 100000;
        break;
    default:
        start = offset % 100000;
    }
    // Every count below one, and counts up to 1000, ten times the program's largest.
    const std::int32_t anzahl = count <= 0 ? count : count % 1000 + 1;

    const std::int64_t step = core::step_days(intervall, wochen);
    FUZZ_REQUIRE(step == std::int64_t{intervall} * (wochen ? 7 : 1), "step_days", "");

    const Date start_date{std::chrono::days{start}};
    const std::string first_line = core::date_text(start_date);
    const std::string list = core::series_list(first_line, start_date, intervall, wochen, anzahl);
    const std::string context = "start " + std::to_string(start) + ", intervall " +
                                std::to_string(intervall) + (wochen ? " weeks" : " days") +
                                ", anzahl " + std::to_string(anzahl);

    FUZZ_REQUIRE(first_line == text_of(start), "date_text of the start",
                 context + ": " + first_line + ", expected " + text_of(start));
    const std::size_t lines = anzahl < 1 ? 1 : static_cast<std::size_t>(anzahl);
    FUZZ_REQUIRE(list.size() == 11 * lines, "list length", context);
    const bool in_range = start >= first_day && start <= last_day;
    std::optional<Day> previous;
    for (std::size_t k = 0; k < lines; ++k) {
        const std::string_view line = std::string_view(list).substr(11 * k, 11);
        FUZZ_REQUIRE(line.back() == '\n', "line end", context);
        const std::optional<Day> day = parsed(line.substr(0, 10));
        FUZZ_REQUIRE(day.has_value(), "date text", context + ": " + std::string(line));
        if (previous) {
            const bool ordered = step > 0   ? *previous <= *day
                                 : step < 0 ? *previous >= *day
                                            : *previous == *day;
            FUZZ_REQUIRE(ordered, "dates run against the step",
                         context + ", line " + std::to_string(k));
        }
        previous = day;
        if (in_range) {
            // k steps from the start, exact (at most 1000 steps of 2^31 weeks); the text is
            // held at the range's ends.
            const std::int64_t exact = start + step * static_cast<std::int64_t>(k);
            FUZZ_REQUIRE(line.substr(0, 10) == text_of(exact), "date of line",
                         context + ", line " + std::to_string(k) + ": " +
                             std::string(line.substr(0, 10)) + ", expected " + text_of(exact));
        }
    }

    // One step from any date the series can hold lands where the day count says, held one
    // day beyond the writable range.
    const Date next = core::next_date(start_date, step);
    const std::int64_t held = std::clamp(start + step, first_day - 1, last_day + 1);
    FUZZ_REQUIRE(next.time_since_epoch().count() == held, "next_date", context);
    return 0;
}
