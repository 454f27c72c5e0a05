// SPDX-License-Identifier: GPL-3.0-or-later
// A real calendar library reads the exported file back.

#include "core/guid.hpp"
#include "core/icalendar.hpp"
#include "core/save.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <libical/ical.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using core::make_date;

// Lets unique_ptr free the parsed tree with icalcomponent_free on every return path, including the
// early one after a failed check.
struct ComponentDeleter {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentDeleter>;

// One event as libical reads it back: dates are eight digits, and all_day is set only when both
// start and end are date values.
struct Event {
    std::string uid, summary, description, categories;
    std::string dtstart, dtend;
    bool all_day = false;
};

std::string date_of(icaltimetype t) {
    char text[16];
    // %04d pads years below 1000 to four digits. A year of 10000 prints five digits: 1 January
    // 10000 becomes "100000101", which still fits the 16-byte buffer.
    std::snprintf(text, sizeof text, "%04d%02d%02d", t.year, t.month, t.day);
    return text;
}

std::string text_or_empty(const char* text) {
    // libical's getters give a null pointer for an absent property, and a std::string cannot be
    // built from one.
    return text == nullptr ? "" : text;
}

// Every category of the event, joined by commas as they were typed.
std::string categories_of(icalcomponent* event) {
    std::string joined;
    // Walks every CATEGORIES property of the event, so the result is the same whether the reader
    // hands back one property or several. Two values "a" and "b" give "a,b".
    for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_CATEGORIES_PROPERTY);
         p != nullptr; p = icalcomponent_get_next_property(event, ICAL_CATEGORIES_PROPERTY)) {
        joined += (joined.empty() ? "" : ",") + text_or_empty(icalproperty_get_categories(p));
    }
    return joined;
}

// Saves the export like the program does and parses the file it wrote.
std::vector<Event> export_and_parse(const core::ExportInput& in, core::UidSource& uids) {
    const test::TempDir dir;
    const std::vector<std::string> lines = core::export_lines(
        in, [&] { return uids.next(); }, "20260315T101500Z");
    core::save_lines(dir / "export.ics", lines);
    const std::string text = test::read_file(dir / "export.ics");

    // icalparser_parse_string gives null when nothing parses; the check comes before any use of
    // the tree.
    const Component calendar{icalparser_parse_string(text.c_str())};
    if (!calendar) {
        ADD_FAILURE() << "libical did not parse the file";
        return {};
    }
    EXPECT_EQ(icalcomponent_isa(calendar.get()), ICAL_VCALENDAR_COMPONENT);
    // Any error libical recorded while parsing fails the test, with the whole file text shown.
    EXPECT_EQ(icalcomponent_count_errors(calendar.get()), 0) << text;
    std::vector<Event> events;
    for (icalcomponent* e =
             icalcomponent_get_first_component(calendar.get(), ICAL_VEVENT_COMPONENT);
         e != nullptr;
         e = icalcomponent_get_next_component(calendar.get(), ICAL_VEVENT_COMPONENT)) {
        const icaltimetype start = icalcomponent_get_dtstart(e);
        const icaltimetype end = icalcomponent_get_dtend(e);
        const icaltimetype stamp = icalcomponent_get_dtstamp(e);
        EXPECT_EQ(date_of(stamp), "20260315");
        // Packs the time as hhmmss: 10:15:00 becomes 10·10000 + 15·100 + 0 = 101500.
        EXPECT_EQ(stamp.hour * 10000 + stamp.minute * 100 + stamp.second, 101500);
        events.push_back({text_or_empty(icalcomponent_get_uid(e)),
                          text_or_empty(icalcomponent_get_summary(e)),
                          text_or_empty(icalcomponent_get_description(e)), categories_of(e),
                          date_of(start), date_of(end), start.is_date == 1 && end.is_date == 1});
    }
    return events;
}

TEST(ICalendarPeer, TextsComeBackAsTyped) {
    core::ExportInput in;
    // 2028 is a leap year, so one-day steps give 28 February, 29 February and 1 March. Each event
    // ends on the next day.
    in.start = make_date(2028, 2, 28);
    in.intervall = 1;
    in.anzahl = 3;
    // The title holds a comma, a semicolon and a backslash, and the description holds line feeds,
    // so every escape must be undone by the reader to compare equal.
    in.bezeichnung = "Gr\xc3\xbc\xc3\x9f"
                     "e, Kurs; Raum A\\B";
    in.beschreibung = "Erste Zeile, mit Komma; und Semikolon\n"
                      "zweite Zeile: C:\\Temp\\neu \xc3\xa4\xc3\xb6\xc3\xbc\n"
                      "dritte";
    in.kategorie = "Sport; Fitness\\Gesundheit,\xc3\x9c"
                   "bung";
    core::UidSource uids;
    const std::vector<Event> events = export_and_parse(in, uids);
    ASSERT_EQ(events.size(), 3u);
    const char* const starts[] = {"20280228", "20280229", "20280301"};
    const char* const ends[] = {"20280229", "20280301", "20280302"};
    for (std::size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].summary, in.bezeichnung);
        EXPECT_EQ(events[i].description, in.beschreibung);
        EXPECT_EQ(events[i].categories, in.kategorie);
        EXPECT_EQ(events[i].dtstart, starts[i]);
        EXPECT_EQ(events[i].dtend, ends[i]);
        EXPECT_TRUE(events[i].all_day);
    }
}

// A two-week step gives 100 events, exported twice from one source: all 200 UIDs must differ.
TEST(ICalendarPeer, HundredNumberedEventsWithTheirOwnUids) {
    core::ExportInput in;
    in.start = make_date(2026, 12, 17);
    in.intervall = 2;
    in.wochen = true;
    in.anzahl = 100;
    in.bezeichnung = "Yoga";
    in.mit_nummer = true;
    in.letzter_benannt = true;
    core::UidSource uids;
    const std::vector<Event> first = export_and_parse(in, uids);
    const std::vector<Event> second = export_and_parse(in, uids);
    ASSERT_EQ(first.size(), 100u);
    ASSERT_EQ(second.size(), 100u);
    std::set<std::string> seen;
    for (std::size_t i = 0; i < first.size(); ++i) {
        SCOPED_TRACE(i);
        // The cast to 64 bits keeps 14·i in range before add_days.
        const core::Date day = core::add_days(in.start, 14 * static_cast<std::int64_t>(i));
        EXPECT_EQ(first[i].dtstart, core::date_digits(day));
        EXPECT_EQ(first[i].dtend, core::date_digits(core::add_days(day, 1)));
        const std::string number = "Yoga " + std::to_string(i + 1) + " (von 100)";
        // Only the hundredth event (i == 99) carries the last-entry suffix.
        EXPECT_EQ(first[i].summary, i == 99 ? number + " (letzter Eintrag)" : number);
        EXPECT_EQ(first[i].description, "");
        EXPECT_EQ(first[i].categories, "");
        EXPECT_TRUE(seen.insert(first[i].uid).second) << first[i].uid;
        EXPECT_TRUE(seen.insert(second[i].uid).second) << second[i].uid;
    }
}

TEST(ICalendarPeer, TheLastDayOfTheRangeIsAOneDayEvent) {
    core::ExportInput in;
    // The series is 30.12.9999, then 31.12.9999, then a step that would reach 01.01.10000 and is
    // held instead.
    in.start = make_date(9999, 12, 30);
    in.intervall = 1;
    in.anzahl = 3; // the third date is held at 31.12.9999 as well
    in.bezeichnung = "Ende";
    core::UidSource uids;
    const std::vector<Event> events = export_and_parse(in, uids);
    ASSERT_EQ(events.size(), 3u);
    // The first event ends on the following day, which is still within the range.
    EXPECT_EQ(events[0].dtend, "99991231");
    for (std::size_t i = 1; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].dtstart, "99991231");
        // Without DTEND a date-valued start lasts one day: the reader ends it on the next day.
        EXPECT_EQ(events[i].dtend, "100000101");
        EXPECT_TRUE(events[i].all_day);
    }
}

// Escape, bell, delete, vertical tab and form feed are dropped, while tab and line feed survive.
TEST(ICalendarPeer, ControlCharactersAreLeftOut) {
    core::ExportInput in;
    in.start = make_date(2026, 12, 17);
    in.anzahl = 1;
    in.bezeichnung = "\x1b[1mYoga\x07\x7f\tMatte";
    in.beschreibung = "eins\x0b\x0czwei\ndrei";
    in.kategorie = "Sport\x1b";
    core::UidSource uids;
    const std::vector<Event> events = export_and_parse(in, uids);
    ASSERT_EQ(events.size(), 1u);
    // Only the escape byte itself goes, so its printable rest "[1m" stays in the title.
    EXPECT_EQ(events[0].summary, "[1mYoga\tMatte");
    EXPECT_EQ(events[0].description, "einszwei\ndrei");
    EXPECT_EQ(events[0].categories, "Sport");
}

} // namespace
