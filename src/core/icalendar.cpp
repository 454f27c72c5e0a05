// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/icalendar.hpp"

#include "core/digits.hpp"
#include "core/series.hpp"

#include <algorithm>

namespace core {

using namespace std::chrono;

std::string event_title(std::string_view bezeichnung, std::int32_t n, std::int32_t anzahl,
                        bool mit_nummer, bool letzter_benannt) {
    std::string title{bezeichnung};
    if (mit_nummer) {
        title += ' ' + std::to_string(n) + " (von " + std::to_string(anzahl) + ')';
    }
    // n >= 2 keeps a series of one from being marked as its own last entry. "Kurs" with n = 3,
    // anzahl = 3 and both flags set gives "Kurs 3 (von 3) (letzter Eintrag)".
    if (letzter_benannt && n == anzahl && n >= 2) {
        title += " (letzter Eintrag)";
    }
    return title;
}

// Each input character is handled once, so a backslash is doubled exactly once and no escape is
// escaped again. keep_commas leaves commas raw for CATEGORIES, where they separate the values.
std::string escape_text(std::string_view text, bool keep_commas) {
    std::string escaped;
    escaped.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '\\':
            escaped += "\\\\";
            break;
        case ';':
            escaped += "\\;";
            break;
        case ',':
            escaped += keep_commas ? "," : "\\,";
            break;
        case '\r':
            // "a\r\nb", "a\rb" and "a\nb" all come out as one escaped line break between a and b.
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i; // CR LF is one line break
            }
            escaped += "\\n";
            break;
        case '\n':
            escaped += "\\n";
            break;
        default:
            // A TEXT value may hold no control character but the tab; a pasted escape or bell
            // is left out rather than written raw. (No UTF-8 sequence holds these bytes.)
            if ((static_cast<unsigned char>(c) >= 0x20 && c != '\x7f') || c == '\t') {
                escaped += c;
            }
        }
    }
    return escaped;
}

std::string dtstamp_text(sys_seconds utc) {
    constexpr sys_seconds first{sys_days{first_writable_date}};
    constexpr sys_seconds last{sys_days{last_writable_date} + days{1} - seconds{1}};
    // The clamp holds the time to 0001-01-01 00:00:00 through 9999-12-31 23:59:59, so the day is
    // writable and the time of day stays under 24 hours. 24.12.2026 13:05:09 UTC gives
    // "20261224T130509Z".
    utc = std::clamp(utc, first, last);
    const sys_days day = floor<days>(utc);
    const hh_mm_ss<seconds> time{utc - day};
    std::string text = date_digits(day);
    text += 'T';
    append_digits(text, static_cast<unsigned>(time.hours().count()), 2);
    append_digits(text, static_cast<unsigned>(time.minutes().count()), 2);
    append_digits(text, static_cast<unsigned>(time.seconds().count()), 2);
    text += 'Z';
    return text;
}

namespace {

void append_event(std::vector<std::string>& lines, const ExportInput& in, std::int32_t n, Date d,
                  const std::string& uid, std::string_view dtstamp) {
    const std::string title =
        event_title(in.bezeichnung, n, in.anzahl, in.mit_nummer, in.letzter_benannt);
    lines.push_back("BEGIN:VEVENT");
    lines.push_back("UID:" + uid);
    lines.push_back("DTSTAMP:" + std::string{dtstamp});
    // At 31.12.9999, add_days gives 01.01.10000, which date_digits holds back to "99991231". Then
    // end equals start, and the comparison below drops DTEND.
    const std::string start = date_digits(d), end = date_digits(add_days(d, 1));
    lines.push_back("DTSTART;VALUE=DATE:" + start);
    lines.push_back("TRANSP:OPAQUE");
    // DTEND must lie after DTSTART. Where the written dates are held at an end of the range
    // (31.12.9999) there is no next day: without DTEND an all-day event lasts its one day.
    if (end > start) {
        lines.push_back("DTEND;VALUE=DATE:" + end);
    }
    lines.push_back("SUMMARY:" + escape_text(title, false));
    if (!in.beschreibung.empty()) {
        lines.push_back("DESCRIPTION:" + escape_text(in.beschreibung, false));
    }
    lines.push_back("CLASS:PUBLIC");
    if (!in.kategorie.empty()) {
        lines.push_back("CATEGORIES:" + escape_text(in.kategorie, true));
    }
    lines.push_back("END:VEVENT");
}

} // namespace

std::vector<std::string> export_lines(const ExportInput& in,
                                      const std::function<std::string()>& next_uid,
                                      std::string_view dtstamp) {
    std::vector<std::string> lines{"BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:Quendt",
                                   "METHOD:PUBLISH"};
    const std::int64_t step = step_days(in.intervall, in.wochen);
    Date d = in.start;
    // The first event falls on in.start and each later one on next_date of the one before, so
    // anzahl events take anzahl - 1 steps. An anzahl of 0 or less leaves a calendar with no
    // events.
    for (std::int32_t n = 1; n <= in.anzahl; ++n) {
        if (n > 1) {
            d = next_date(d, step);
        }
        // next_uid is called once per event, in event order, so each VEVENT gets its own UID,
        // while all events share the one dtstamp.
        append_event(lines, in, n, d, next_uid(), dtstamp);
    }
    lines.push_back("END:VCALENDAR");
    return lines;
}

std::vector<std::string> export_lines(const ExportInput& in, UidSource& uids,
                                      system_clock::time_point now) {
    // DTSTAMP is now cut down to whole seconds and written once, here, for every event of the
    // export.
    return export_lines(
        in, [&uids] { return uids.next(); }, dtstamp_text(floor<seconds>(now)));
}

} // namespace core
