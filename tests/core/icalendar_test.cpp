// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/icalendar.hpp"

#include "core/save.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using core::make_date;

// UIDs that show which event they belong to.
std::function<std::string()> numbered_uids() {
    // The counter lives inside the lambda, so each call of numbered_uids starts again at "uid-1".
    return [n = 0]() mutable { return "uid-" + std::to_string(++n); };
}

std::vector<std::string> lines_of(const core::ExportInput& in) {
    // Every call gets a fresh UID counter and the same fixed stamp, so line lists compare equal
    // across calls.
    return core::export_lines(in, numbered_uids(), "20260315T101500Z");
}

// Per event, the value of its line that starts with name, or "-" when it has none.
std::vector<std::string> per_event(const std::vector<std::string>& lines, const std::string& name) {
    // A "-" is pushed at each BEGIN:VEVENT and kept when the event has no such line. A match
    // before any event is ignored, and a second match in one event overwrites the first.
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        if (line == "BEGIN:VEVENT") {
            found.push_back("-");
        } else if (line.starts_with(name) && !found.empty()) {
            found.back() = line.substr(name.size());
        }
    }
    return found;
}

// The values of all lines that start with name, in order.
std::vector<std::string> values(const std::vector<std::string>& lines, const std::string& name) {
    // Unlike per_event, this collects matches from the header and all events into one list, so an
    // event without the line leaves no gap.
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        if (line.starts_with(name)) {
            found.push_back(line.substr(name.size()));
        }
    }
    return found;
}

TEST(ICalendar, GoldenFile) {
    core::ExportInput in;
    in.start = make_date(2028, 2, 28);
    in.intervall = 1;
    in.wochen = true;
    in.anzahl = 3;
    in.bezeichnung = "R\xc3\xbc"
                     "cken-Yoga; Kurs, Stufe 1";
    in.beschreibung = "Matte mitbringen\nRaum 2, Eingang B\\Hof";
    in.kategorie = "Sport,Gesundheit";
    in.mit_nummer = true;
    in.letzter_benannt = true;
    int n = 0;
    // n counts from 1, so the three events get UIDs ending in 1, 2 and 3. A tenth call would make
    // the text one digit longer.
    const auto uids = [&n] {
        return "{00000000-0000-4000-8000-00000000000" + std::to_string(++n) + "}";
    };
    const test::TempDir dir;
    // The file is written through save_lines, so the golden file also checks the line feed written
    // after each line.
    core::save_lines(dir / "export.ics", core::export_lines(in, uids, "20260315T101500Z"));
    EXPECT_EQ(test::read_file(dir / "export.ics"),
              test::read_file(TURNOLIA_CORE_TEST_DATA "/golden_export.ics"));
}

TEST(ICalendar, TitlesOfTheEvents) {
    struct TitleCase {
        std::int32_t n, anzahl;
        bool mit_nummer, letzter_benannt;
        const char* title;
    };
    // The number appears only with mit_nummer. "(letzter Eintrag)" appears only when
    // letzter_benannt is set, n equals anzahl and there is more than one event.
    static constexpr TitleCase cases[] = {
        {1, 3, false, false, "Yoga"},
        {1, 3, false, true, "Yoga"},
        {2, 3, false, false, "Yoga"},
        {2, 3, false, true, "Yoga"},
        {1, 3, true, false, "Yoga 1 (von 3)"},
        {1, 3, true, true, "Yoga 1 (von 3)"},
        {2, 3, true, false, "Yoga 2 (von 3)"},
        {2, 3, true, true, "Yoga 2 (von 3)"},
        {3, 3, false, false, "Yoga"},
        {3, 3, false, true, "Yoga (letzter Eintrag)"},
        {3, 3, true, false, "Yoga 3 (von 3)"},
        {3, 3, true, true, "Yoga 3 (von 3) (letzter Eintrag)"},
        // the only event is never marked as the last one
        {1, 1, false, true, "Yoga"},
        {1, 1, true, true, "Yoga 1 (von 1)"},
        {100, 100, true, true, "Yoga 100 (von 100) (letzter Eintrag)"},
    };
    for (const TitleCase& c : cases) {
        EXPECT_EQ(core::event_title("Yoga", c.n, c.anzahl, c.mit_nummer, c.letzter_benannt),
                  c.title)
            << "event " << c.n << " of " << c.anzahl << ", mit_nummer " << c.mit_nummer
            << ", letzter_benannt " << c.letzter_benannt;
    }
}

TEST(ICalendar, EscapesTextValues) {
    struct EscapeCase {
        const char* text;
        bool keep_commas;
        const char* escaped;
    };
    // Commas and semicolons get a backslash and backslashes are doubled. CR, LF and CRLF each
    // become one \n. With keep_commas set, commas stay bare. For example, "\r\r\n\n" is a lone CR,
    // then CRLF, then LF, giving three \n.
    static constexpr EscapeCase cases[] = {
        {"a,b", false, R"(a\,b)"},
        {"a;b", false, R"(a\;b)"},
        {R"(a\b)", false, R"(a\\b)"},
        {R"(a\nb)", false, R"(a\\nb)"}, // a typed backslash and n stay two characters
        {"a\nb", false, R"(a\nb)"},
        {"a\r\nb", false, R"(a\nb)"},
        {"a\rb", false, R"(a\nb)"},
        {"a\n\nb", false, R"(a\n\nb)"},
        {"\r\r\n\n", false, R"(\n\n\n)"},
        {"line\n", false, R"(line\n)"},
        {"a,b;c", true, R"(a,b\;c)"},
        {"a\\b\nc", true, R"(a\\b\nc)"},
        {"Zeit: 10:00 \"Saal\"\t\xc3\xa4", false, "Zeit: 10:00 \"Saal\"\t\xc3\xa4"},
        {"", false, ""},
        // control characters other than the tab are left out; UTF-8 is untouched
        {"rot \x1b[31mA\x1b[0m", false, "rot [31mA[0m"},
        {"\a\b\v\f\x01\x1f\x7f", false, ""},
        {"a\tb\x7f\xc3\xa4\x0b,", true, "a\tb\xc3\xa4,"},
    };
    for (const EscapeCase& c : cases) {
        EXPECT_EQ(core::escape_text(c.text, c.keep_commas), c.escaped) << '"' << c.text << '"';
    }
}

TEST(ICalendar, NoTypedTextAddsALine) {
    core::ExportInput in;
    in.start = make_date(2026, 8, 16);
    in.anzahl = 2;
    // A line feed in typed text must not start a new property: "SUMMARY:zwei" has to stay inside
    // the first SUMMARY's value.
    in.bezeichnung = "Titel\nSUMMARY:zwei";
    in.beschreibung = "eins\r\nzwei\rdrei\n";
    in.kategorie = "a\nb";
    const std::vector<std::string> lines = lines_of(in);
    // The count is 5 calendar lines plus 11 lines for each of the 2 events; both optional lines
    // are present because description and category are non-empty.
    EXPECT_EQ(lines.size(), 5u + 11u * 2u);
    for (const std::string& line : lines) {
        // Every line break typed by the user is escaped, so no output line holds CR or LF.
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    }
    EXPECT_EQ(values(lines, "SUMMARY:").front(), R"(Titel\nSUMMARY:zwei)");
    // The trailing line feed of the description is kept as an escaped \n, not dropped.
    EXPECT_EQ(values(lines, "DESCRIPTION:").front(), R"(eins\nzwei\ndrei\n)");
    EXPECT_EQ(values(lines, "CATEGORIES:").front(), R"(a\nb)");
}

TEST(ICalendar, LineCountsAndOrderOfEachEvent) {
    struct CountCase {
        std::int32_t anzahl;
        const char* beschreibung;
        const char* kategorie;
        std::size_t lines;
        const char* names; // the property names of one event, in file order
    };
    // These are the nine lines of an event; DESCRIPTION and CATEGORIES are each added only when
    // their text is non-empty.
    static constexpr const char* plain =
        "BEGIN UID DTSTAMP DTSTART;VALUE=DATE TRANSP DTEND;VALUE=DATE SUMMARY CLASS END";
    static constexpr const char* described = "BEGIN UID DTSTAMP DTSTART;VALUE=DATE TRANSP "
                                             "DTEND;VALUE=DATE SUMMARY DESCRIPTION CLASS END";
    static constexpr const char* categorised =
        "BEGIN UID DTSTAMP DTSTART;VALUE=DATE TRANSP DTEND;VALUE=DATE SUMMARY CLASS CATEGORIES END";
    static constexpr const char* both = "BEGIN UID DTSTAMP DTSTART;VALUE=DATE TRANSP "
                                        "DTEND;VALUE=DATE SUMMARY DESCRIPTION CLASS CATEGORIES END";
    // A frame of 5 lines (four header lines and END:VCALENDAR) plus 9, 10 or 11 lines per event.
    // For example, 100 events with both texts give 5 + 1100 lines.
    static constexpr CountCase cases[] = {
        {1, "", "", 5 + 9, plain},
        {3, "", "", 5 + 9 * 3, plain},
        {100, "", "", 5 + 9 * 100, plain},
        {1, "x", "", 5 + 10, described},
        {3, "", "y", 5 + 10 * 3, categorised},
        {1, "x", "y", 5 + 11, both},
        {100, "zwei\nZeilen", "y", 5 + 11 * 100, both},
        {2, " ", " ", 5 + 11 * 2, both}, // blanks are a text, not an empty one
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.anzahl << " events, description \"" << c.beschreibung
                                        << "\", category \"" << c.kategorie << '"');
        core::ExportInput in;
        in.start = make_date(2026, 8, 16);
        in.intervall = 1;
        in.anzahl = c.anzahl;
        in.bezeichnung = "Yoga";
        in.beschreibung = c.beschreibung;
        in.kategorie = c.kategorie;
        const std::vector<std::string> lines = lines_of(in);
        ASSERT_EQ(lines.size(), c.lines);
        // The first four lines are the calendar header, checked as a block.
        const std::vector<std::string> header(lines.begin(), lines.begin() + 4);
        EXPECT_EQ(header, (std::vector<std::string>{"BEGIN:VCALENDAR", "VERSION:2.0",
                                                    "PRODID:Quendt", "METHOD:PUBLISH"}));
        EXPECT_EQ(lines.back(), "END:VCALENDAR");
        // Every event, the first and the last included, has the same lines in the same order.
        std::string names;
        // Runs from the first event line up to, but not including, END:VCALENDAR. The name is
        // whatever comes before the first ':', so "DTSTART;VALUE=DATE" keeps its parameter.
        // END:VEVENT closes a row with a line feed.
        for (std::size_t i = 4; i + 1 < lines.size(); ++i) {
            names += lines[i].substr(0, lines[i].find(':'));
            names += lines[i] == "END:VEVENT" ? "\n" : " ";
        }
        std::string expected;
        for (std::int32_t n = 0; n < c.anzahl; ++n) {
            expected += std::string(c.names) + "\n";
        }
        EXPECT_EQ(names, expected);
    }
}

TEST(ICalendar, EveryEventHasItsOwnUidAndTheExportsDtstamp) {
    core::ExportInput in;
    in.start = make_date(2026, 8, 16);
    in.anzahl = 3;
    in.bezeichnung = "Yoga";
    const std::vector<std::string> lines = lines_of(in);
    // UIDs are drawn once per event, in event order.
    EXPECT_EQ(values(lines, "UID:"), (std::vector<std::string>{"uid-1", "uid-2", "uid-3"}));
    EXPECT_EQ(values(lines, "DTSTAMP:"), std::vector<std::string>(3, "20260315T101500Z"));
    EXPECT_EQ(values(lines, "TRANSP:"), std::vector<std::string>(3, "OPAQUE"));
    EXPECT_EQ(values(lines, "CLASS:"), std::vector<std::string>(3, "PUBLIC"));
}

TEST(ICalendar, ExportAtAMomentStampsItsSecondAndDrawsFromTheUidSource) {
    using namespace std::chrono;
    core::ExportInput in;
    in.start = make_date(2026, 8, 16);
    in.anzahl = 3;
    in.bezeichnung = "Yoga";
    std::uint8_t n = 0;
    // The test source sets only the last byte, to 1, 2, 3 in turn, so the UID text also shows
    // whether the export alters the bytes: "0000" in the third group means no version bits were
    // added.
    core::UidSource uids([&n] {
        core::Guid g{};
        g[15] = ++n;
        return std::optional<core::Guid>{g};
    });
    // A moment just before the next second still belongs to its own second.
    const system_clock::time_point now = sys_days{2026y / March / 15} + 10h + 15min + 7s + 999ms;
    const std::vector<std::string> lines = core::export_lines(in, uids, now);
    EXPECT_EQ(values(lines, "DTSTAMP:"), std::vector<std::string>(3, "20260315T101507Z"));
    EXPECT_EQ(values(lines, "UID:"),
              (std::vector<std::string>{"{00000000-0000-0000-0000-000000000001}",
                                        "{00000000-0000-0000-0000-000000000002}",
                                        "{00000000-0000-0000-0000-000000000003}"}));
    EXPECT_EQ(values(lines, "SUMMARY:"), std::vector<std::string>(3, "Yoga"));
}

TEST(ICalendar, DatesOfTheEvents) {
    struct DateCase {
        const char* name;
        core::Date start;
        std::int32_t intervall;
        bool wochen;
        std::int32_t anzahl;
        std::vector<std::string> dtstart, dtend;
    };
    // A dtend of "-" means the event has no DTEND. Dates are held within 01.01.0001 to 31.12.9999,
    // and steps whose day count leaves 32 bits are held there too. For example, 306783379 weeks is
    // 2147483653 days, more than the largest 32-bit value.
    const DateCase cases[] = {
        {"month end", make_date(2026, 1, 31), 0, false, 1, {"20260131"}, {"20260201"}},
        {"year end", make_date(2026, 12, 31), 0, false, 1, {"20261231"}, {"20270101"}},
        {"29 February",
         make_date(2028, 2, 28),
         1,
         false,
         3,
         {"20280228", "20280229", "20280301"},
         {"20280229", "20280301", "20280302"}},
        {"28 February of a common year",
         make_date(2027, 2, 28),
         0,
         false,
         1,
         {"20270228"},
         {"20270301"}},
        {"two weeks",
         make_date(2026, 8, 16),
         2,
         true,
         4,
         {"20260816", "20260830", "20260913", "20260927"},
         {"20260817", "20260831", "20260914", "20260928"}},
        {"intervall emptied after Starten",
         make_date(2026, 8, 16),
         0,
         true,
         3,
         {"20260816", "20260816", "20260816"},
         {"20260817", "20260817", "20260817"}},
        {"negative intervall before year 1",
         make_date(1, 1, 2),
         -1,
         false,
         4,
         {"00010102", "00010101", "00010101", "00010101"},
         {"00010103", "00010102", "-", "-"}}, // held at 01.01.0001: no later day to end on
        {"smallest intervall in weeks",
         make_date(2026, 8, 16),
         -2'147'483'647 - 1,
         true,
         3,
         {"20260816", "00010101", "00010101"},
         {"20260817", "-", "-"}},
        {"week step beyond 32 bits",
         make_date(2026, 8, 16),
         306'783'379,
         true,
         3,
         {"20260816", "99991231", "99991231"},
         {"20260817", "-", "-"}},
        {"largest intervall in weeks",
         make_date(2026, 8, 16),
         2'147'483'647,
         true,
         3,
         {"20260816", "99991231", "99991231"},
         {"20260817", "-", "-"}},
        // No DTEND on the last day: it would have to equal DTSTART.
        {"last day of year 9999", make_date(9999, 12, 31), 0, false, 1, {"99991231"}, {"-"}},
        {"day before it",
         make_date(9999, 12, 30),
         1,
         false,
         2,
         {"99991230", "99991231"},
         {"99991231", "-"}},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.name);
        core::ExportInput in;
        in.start = c.start;
        in.intervall = c.intervall;
        in.wochen = c.wochen;
        in.anzahl = c.anzahl;
        in.bezeichnung = "Yoga";
        const std::vector<std::string> lines = lines_of(in);
        // per_event aligns each value with its event, so a missing DTEND shows as "-" in its place
        // instead of shifting later values.
        EXPECT_EQ(per_event(lines, "DTSTART;VALUE=DATE:"), c.dtstart);
        EXPECT_EQ(per_event(lines, "DTEND;VALUE=DATE:"), c.dtend);
    }
}

TEST(ICalendar, EventsFallOnTheDatesOfTheSeries) {
    core::ExportInput in;
    in.start = make_date(2026, 8, 16);
    in.intervall = 9;
    in.anzahl = 100;
    in.bezeichnung = "Yoga";
    // Nine-day steps: event k must start on start + 9·k, as add_days computes it.
    const std::vector<std::string> dtstart = values(lines_of(in), "DTSTART;VALUE=DATE:");
    ASSERT_EQ(dtstart.size(), 100u);
    for (std::size_t k = 0; k < dtstart.size(); ++k) {
        EXPECT_EQ(dtstart[k],
                  core::date_digits(core::add_days(in.start, 9 * static_cast<std::int64_t>(k))))
            << k;
    }
}

TEST(ICalendar, DtstampIsUtcTimeInBasicFormat) {
    using namespace std::chrono;
    struct StampCase {
        sys_seconds utc;
        const char* text;
    };
    static constexpr StampCase cases[] = {
        {sys_days{2026y / March / 15} + 10h + 15min, "20260315T101500Z"},
        {sys_seconds{}, "19700101T000000Z"},
        {sys_days{2028y / February / 29} + 23h + 59min + 59s, "20280229T235959Z"},
        {sys_seconds{} - 1s, "19691231T235959Z"}, // before 1970 the day must round down
        {sys_days{999y / January / 2} + 1h + 2min + 3s, "09990102T010203Z"},
        {sys_days{10000y / January / 1} + 5s, "99991231T235959Z"},
        {sys_days{0y / December / 31}, "00010101T000000Z"},
    };
    for (const StampCase& c : cases) {
        EXPECT_EQ(core::dtstamp_text(c.utc), c.text) << c.text;
    }
}

} // namespace
