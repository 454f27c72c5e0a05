// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/date.hpp"
#include "core/guid.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// Everything one export needs, taken from the program state when the export runs.
struct ExportInput {
    Date start;
    std::int32_t intervall = 0;
    bool wochen = false;
    std::int32_t anzahl = 1;
    std::string bezeichnung, beschreibung, kategorie;
    bool mit_nummer = false, letzter_benannt = false;
};

// Title of event n of anzahl: bezeichnung, with mit_nummer " n (von anzahl)", and with
// letzter_benannt " (letzter Eintrag)" on the last event of a series of two or more.
std::string event_title(std::string_view bezeichnung, std::int32_t n, std::int32_t anzahl,
                        bool mit_nummer, bool letzter_benannt);

// text as an iCalendar TEXT value: backslash, semicolon and comma escaped, every line break
// (LF, CR LF, lone CR) written as \n, so no text can add a line to the file. keep_commas leaves
// commas as typed, for CATEGORIES, where they separate the categories. Other control
// characters than the tab (ESC, BEL, DEL, ...) are left out.
std::string escape_text(std::string_view text, bool keep_commas);

// "YYYYMMDDTHHMMSSZ"; times outside the years 1..9999 are held at the nearer end.
std::string dtstamp_text(std::chrono::sys_seconds utc);

// The lines of the iCalendar file, without line ends: the header, one event per date of the
// series (UID from next_uid, the same dtstamp on every event), then END:VCALENDAR. DTEND is the
// next day, left out where the written date is held at 31.12.9999 (or 01.01.0001).
std::vector<std::string> export_lines(const ExportInput& in,
                                      const std::function<std::string()>& next_uid,
                                      std::string_view dtstamp);

// The lines of an export made at the moment now: its second, in UTC, as the DTSTAMP of every
// event, and a fresh UID from uids for each.
std::vector<std::string> export_lines(const ExportInput& in, UidSource& uids,
                                      std::chrono::system_clock::time_point now);

} // namespace core
