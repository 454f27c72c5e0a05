// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/series.hpp"

#include <algorithm>

namespace core {

std::int64_t step_days(std::int32_t intervall, bool wochen) {
    return wochen ? std::int64_t{intervall} * 7 : std::int64_t{intervall};
}

Date next_date(Date d, std::int64_t step) {
    // One day beyond the range still saturates the same way, and a step of a series never
    // changes its sign, so a date held there never comes back into the range by mistake.
    constexpr Date low = first_writable_date - std::chrono::days{1};
    constexpr Date high = last_writable_date + std::chrono::days{1};
    return std::clamp(add_days(d, step), low, high);
}

std::string series_list(std::string_view first_line, Date start, std::int32_t intervall,
                        bool wochen, std::int32_t anzahl) {
    const std::int64_t step = step_days(intervall, wochen);
    std::string list;
    list.reserve(first_line.size() + 1 + 11 * static_cast<std::size_t>(std::max(anzahl, 1) - 1));
    list += first_line;
    list += '\n';
    Date d = start;
    for (std::int32_t k = 1; k < anzahl; ++k) {
        d = next_date(d, step);
        list += date_text(d);
        list += '\n';
    }
    return list;
}

std::string series_summary(std::int32_t anzahl, std::string_view first_date) {
    if (anzahl == 1)
        return "1 Termin am " + std::string(first_date);
    return std::to_string(anzahl) + " Termine, erster " + std::string(first_date);
}

} // namespace core
