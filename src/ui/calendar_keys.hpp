// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The calendar's keys for its marked day (GTK's focus cell), and what a screen reader hears of
// them. The arrows move the mark by a day or a week, on into the month before or after;
// Ctrl+Left/Right and Ctrl+Up/Down by a month or a year; Space marks the day on screen. None of
// them is a click. Where a move leads and how a day is said are the program's: the calendar
// passes the marked day up and shows what comes back.
#include "ui/controls.hpp"

#include <functional>
#include <string>

namespace ui {

enum class CalendarMove { DayBack, DayOn, WeekBack, WeekOn, MonthBack, MonthOn, YearBack, YearOn };

struct CalendarKeys {
    // The day a move leads to from the marked one.
    std::function<CalendarDate(CalendarDate marked, CalendarMove move)> move;
    // What a screen reader says of the marked day after a move, and at Space.
    std::function<std::string(CalendarDate marked)> moved;
    std::function<std::string(CalendarDate marked)> marked;
};

// From now on the calendar's keys move its mark as keys says; each move and Space is spoken at
// once, as the calendar's description. When the focus leaves the calendar, its description is
// again the text of what describes it (the start date's label).
void handle_calendar_keys(TCalendar& calendar, CalendarKeys keys);

} // namespace ui
