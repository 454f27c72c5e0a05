// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/date.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace core {

// Days from one date of a series to the next: intervall days, or intervall weeks.
// Formed in 64 bits, so every 32-bit intervall gives its exact step.
std::int64_t step_days(std::int32_t intervall, bool wochen);

// d advanced by step days. Far outside the writable range the date is held one day beyond it,
// so that adding a step any number of times cannot overflow; the date text is the same.
Date next_date(Date d, std::int64_t step);

// The result list: first_line and a line feed, then for k = 1..anzahl-1 the date text of
// start + k * step and a line feed. With anzahl 1 or less, only the first line.
std::string series_list(std::string_view first_line, Date start, std::int32_t intervall,
                        bool wochen, std::int32_t anzahl);

// What a press of "Starten" reports: "10 Termine, erster 17.12.2026"; one date alone as
// "1 Termin am 17.12.2026".
std::string series_summary(std::int32_t anzahl, std::string_view first_date);

} // namespace core
