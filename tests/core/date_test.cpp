// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/date.hpp"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace {

using core::Date;
using std::chrono::days;

// make_date counts days from 1970-01-01, so these fixed counts pin its arithmetic apart from the
// walk over every day below.
TEST(Date, DayNumbersOfKnownDays) {
    // Days from 1970-01-01; 0001-01-01 is 719162 days before it in the proleptic calendar.
    EXPECT_EQ(core::make_date(1970, 1, 1).time_since_epoch().count(), 0);
    EXPECT_EQ(core::make_date(1, 1, 1).time_since_epoch().count(), -719162);
    // 30 years of 365 days plus 7 leap days (1972 to 1996) give 10957 days to 2000-01-01, and 31
    // days of January and 29 of a leap February add 60, so 11017.
    EXPECT_EQ(core::make_date(2000, 3, 1).time_since_epoch().count(), 11017);
}

// The Gregorian rule written out here rather than taken from core, so that the walk cannot share a
// mistake with the code under test: 1900 is no leap year (divisible by 100, not by 400), 2000 is.
bool is_leap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// month runs from 1 to 12 and indexes the table one lower; only February depends on the year, so
// days_in_month(2028, 2) is 29 and days_in_month(2026, 2) is 28.
int days_in_month(int year, int month) {
    static constexpr std::array<int, 12> lengths{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap(year) ? 29 : lengths[static_cast<std::size_t>(month - 1)];
}

// Writes value as width decimal digits at out.
void put(char* out, int value, int width) {
    // Fills from the last position backwards, dividing by ten each step, so a shorter value gets
    // leading zeros (put(out, 7, 4) writes 0007) and a longer one keeps only its low width digits;
    // it writes no terminator and only overwrites characters inside an existing buffer.
    for (int i = width - 1; i >= 0; --i, value /= 10) {
        out[i] = static_cast<char>('0' + value % 10);
    }
}

// Walks every day from 01.01.0001 to 31.12.9999 with a calendar of its own and compares both
// texts of each day with what the walk says.
TEST(Date, TextsOfEveryDayMatchAnIndependentCalendar) {
    // d moves on by exactly one day for each day the nested loops visit, so the two stay in step
    // only while add_days and days_in_month agree on the length of every month.
    Date d = core::make_date(1, 1, 1);
    long mismatches = 0;
    // Both buffers start as templates whose separators and terminating null stay in place; put
    // overwrites only digit positions: day, month and year at 0, 3 and 6 in text, year, month and
    // day at 0, 4 and 6 in digits.
    char text[] = "DD.MM.YYYY";
    char digits[] = "YYYYMMDD";
    for (int year = 1; year <= 9999; ++year) {
        // The year's digits are written once per year and the month's once per month, since those
        // positions keep their value while the inner loops run.
        put(text + 6, year, 4);
        put(digits, year, 4);
        for (int month = 1; month <= 12; ++month) {
            put(text + 3, month, 2);
            put(digits + 4, month, 2);
            for (int day = 1; day <= days_in_month(year, month); ++day) {
                put(text, day, 2);
                put(digits + 6, day, 2);
                if (core::date_text(d) != text || core::date_digits(d) != digits) {
                    // Only the first five mismatches are reported, so an error that repeats over
                    // millions of days does not flood the output; the full count is checked after
                    // the walk.
                    if (++mismatches <= 5) {
                        ADD_FAILURE() << "expected " << text << " / " << digits << ", got "
                                      << core::date_text(d) << " / " << core::date_digits(d);
                    }
                }
                d = core::add_days(d, 1);
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    // The loop adds one day after each day it checked, so ending one past last_writable_date shows
    // that the walk from 0001-01-01 covered exactly the days up to that last date.
    EXPECT_EQ(d, core::add_days(core::last_writable_date, 1));
}

// A date with its expected dotted text and its eight-digit form.
struct TextCase {
    Date date;
    const char* text;
    const char* digits;
};

TEST(Date, TextsAtTheEdgesAndBeyond) {
    // The widest counts a std::int64_t holds, used as day counts so that the texts are shown to
    // saturate even at the far ends of the range.
    constexpr auto max_day = std::numeric_limits<std::int64_t>::max();
    constexpr auto min_day = std::numeric_limits<std::int64_t>::min();
    // The first case checks that a year below 1000 is padded to four digits; make_date also builds
    // dates in years 0, 10000 and beyond, and only the texts are held to the edge days.
    const TextCase cases[] = {
        {core::make_date(999, 1, 2), "02.01.0999", "09990102"},
        {core::make_date(1, 1, 1), "01.01.0001", "00010101"},
        {core::make_date(9999, 12, 31), "31.12.9999", "99991231"},
        {core::make_date(2028, 2, 29), "29.02.2028", "20280229"},
        // every later day saturates at the last day of year 9999
        {core::make_date(10000, 1, 1), "31.12.9999", "99991231"},
        {core::make_date(32767, 12, 31), "31.12.9999", "99991231"},
        {Date{days{2'000'000'000'000}}, "31.12.9999", "99991231"},
        {Date{days{max_day}}, "31.12.9999", "99991231"},
        // and every earlier one at the first day of year 1, never zeros
        {core::make_date(0, 12, 31), "01.01.0001", "00010101"},
        {core::make_date(-32767, 1, 1), "01.01.0001", "00010101"},
        {Date{days{-2'000'000'000'000}}, "01.01.0001", "00010101"},
        {Date{days{min_day}}, "01.01.0001", "00010101"},
    };
    for (const TextCase& c : cases) {
        // Both traces go with any failure in the loop, naming the case by its expected text and by
        // its raw day count, since several cases share one expected text.
        SCOPED_TRACE(c.text);
        SCOPED_TRACE(c.date.time_since_epoch().count());
        EXPECT_EQ(core::date_text(c.date), c.text);
        EXPECT_EQ(core::date_digits(c.date), c.digits);
    }
}

// add_months keeps the day of the month where the target month has it and otherwise takes that
// month's last day (31 December minus 10 months is 28 February 2026); the last two cases show its
// result is not held to years 1 to 9999.
TEST(Date, MonthsLaterKeepTheDayOrTakeTheMonthsLast) {
    struct Case {
        Date from;
        int months;
        Date to;
    };
    const Case cases[] = {
        {core::make_date(2026, 12, 17), 1, core::make_date(2027, 1, 17)},
        {core::make_date(2027, 1, 17), -1, core::make_date(2026, 12, 17)},
        {core::make_date(2026, 1, 31), 1, core::make_date(2026, 2, 28)},
        {core::make_date(2028, 1, 31), 1, core::make_date(2028, 2, 29)},
        {core::make_date(2026, 3, 31), -1, core::make_date(2026, 2, 28)},
        {core::make_date(2026, 5, 31), 1, core::make_date(2026, 6, 30)},
        {core::make_date(2026, 8, 31), 1, core::make_date(2026, 9, 30)},
        {core::make_date(2026, 12, 31), -10, core::make_date(2026, 2, 28)},
        // a year: twelve months, 29 February to the 28th in a common year
        {core::make_date(2028, 2, 29), 12, core::make_date(2029, 2, 28)},
        {core::make_date(2028, 2, 29), -12, core::make_date(2027, 2, 28)},
        {core::make_date(2028, 2, 29), 48, core::make_date(2032, 2, 29)},
        {core::make_date(2026, 12, 17), 12, core::make_date(2027, 12, 17)},
        {core::make_date(2026, 12, 17), 0, core::make_date(2026, 12, 17)},
        {core::make_date(9999, 12, 31), 1, core::make_date(10000, 1, 31)},
        {core::make_date(1, 1, 1), -1, core::make_date(0, 12, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(core::date_text(c.from) + " + " + std::to_string(c.months));
        EXPECT_EQ(core::add_months(c.from, c.months), c.to);
    }
}

// spoken_date gives weekday, the day without a leading zero, the month's name and the year
// unpadded (year 1 reads as 1, where date_text gives 0001); a date out of range speaks as the edge
// day it saturates to, with that day's weekday, so 10000-01-01 is a Friday.
TEST(Date, SpokenTexts) {
    const std::pair<Date, const char*> cases[] = {
        {core::make_date(2026, 12, 24), "Donnerstag, 24. Dezember 2026"},
        {core::make_date(2026, 12, 17), "Donnerstag, 17. Dezember 2026"},
        {core::make_date(2027, 1, 1), "Freitag, 1. Januar 2027"},
        {core::make_date(2027, 3, 6), "Samstag, 6. März 2027"},
        {core::make_date(2027, 3, 7), "Sonntag, 7. März 2027"},
        {core::make_date(2027, 2, 1), "Montag, 1. Februar 2027"},
        {core::make_date(2027, 4, 13), "Dienstag, 13. April 2027"},
        {core::make_date(2027, 5, 5), "Mittwoch, 5. Mai 2027"},
        {core::make_date(2027, 6, 30), "Mittwoch, 30. Juni 2027"},
        {core::make_date(2027, 7, 4), "Sonntag, 4. Juli 2027"},
        {core::make_date(2026, 8, 16), "Sonntag, 16. August 2026"},
        {core::make_date(2026, 9, 1), "Dienstag, 1. September 2026"},
        {core::make_date(2026, 10, 31), "Samstag, 31. Oktober 2026"},
        {core::make_date(2026, 11, 2), "Montag, 2. November 2026"},
        {core::make_date(2028, 2, 29), "Dienstag, 29. Februar 2028"},
        {core::make_date(1, 1, 1), "Montag, 1. Januar 1"},
        {core::make_date(9999, 12, 31), "Freitag, 31. Dezember 9999"},
        // saturated like the date text
        {core::make_date(10000, 1, 1), "Freitag, 31. Dezember 9999"},
        {core::make_date(0, 12, 31), "Montag, 1. Januar 1"},
    };
    for (const auto& [date, text] : cases) {
        SCOPED_TRACE(core::date_text(date));
        EXPECT_EQ(core::spoken_date(date), text);
    }
    // The marked and taken texts wrap the same spoken date in fixed phrases before and after it.
    EXPECT_EQ(core::spoken_marked_date(core::make_date(2026, 12, 24)),
              "Donnerstag, 24. Dezember 2026 markiert; Eingabetaste übernimmt");
    EXPECT_EQ(core::spoken_taken_date(core::make_date(2027, 3, 2)),
              "Startdatum: Dienstag, 2. März 2027 übernommen");
}

// Over many years the weekdays follow each other, and day, month and year are those of the date
// text.
TEST(Date, SpokenTextOfEveryDayAgreesWithTheDateText) {
    // Weekday and month names of the test's own, so that the expectation does not come from the
    // code under test.
    static constexpr std::array<const char*, 7> week{
        "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag"};
    static constexpr std::array<const char*, 12> months{
        "Januar", "Februar", "März",      "April",   "Mai",      "Juni",
        "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
    long mismatches = 0;
    // weekday indexes week and advances in the loop header together with d, wrapping from 6 back
    // to 0.
    std::size_t weekday = 0; // 01.01.1900 was a Monday
    // 1900 to 2100 crosses both century rules: 1900 and 2100 are no leap years, 2000 is, so a
    // wrong leap rule would shift every weekday after the first wrong February.
    for (Date d = core::make_date(1900, 1, 1); d <= core::make_date(2100, 12, 31);
         d += days{1}, weekday = (weekday + 1) % 7) {
        const std::string t = core::date_text(d);
        // Day, month and year are read back from date_text, which the walk over every day has
        // checked, so only the weekday and the names are new here; std::stoi drops the leading
        // zero that the spoken form leaves out.
        const int day = std::stoi(t.substr(0, 2));
        const std::size_t month = std::stoul(t.substr(3, 2));
        const std::string expected = std::string(week[weekday]) + ", " + std::to_string(day) +
                                     ". " + months[month - 1] + " " + t.substr(6, 4);
        // The && keeps matches from counting; only the first five mismatches are printed.
        if (core::spoken_date(d) != expected && ++mismatches <= 5)
            ADD_FAILURE() << core::spoken_date(d) << " != " << expected;
    }
    EXPECT_EQ(mismatches, 0);
}

// Both typed forms of every writable day read back as that day.
TEST(ReadDate, EveryDayInBothForms) {
    long mismatches = 0;
    // The whole writable range, 0001-01-01 to 9999-12-31, some 3.65 million days, each read in
    // both spellings.
    for (Date d = core::first_writable_date; d <= core::last_writable_date; d += days{1}) {
        const std::string german = core::date_text(d);
        // The ISO form reorders the fields of the German text: characters 6 to 9 are the year, 3
        // and 4 the month, 0 and 1 the day.
        const std::string iso =
            german.substr(6, 4) + '-' + german.substr(3, 2) + '-' + german.substr(0, 2);
        if (core::read_date(german) != d || core::read_date(iso) != d) {
            if (++mismatches <= 5) {
                ADD_FAILURE() << german << " / " << iso;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// The dotted form takes one or two digits for day and month, the dashed form exactly four, two and
// two; both need a four-digit year, and any other character, blank or sign makes the text no date.
TEST(ReadDate, AcceptedAndRejectedTexts) {
    struct Case {
        const char* text;
        std::optional<Date> date;
    };
    const Case cases[] = {
        {"1.3.2026", core::make_date(2026, 3, 1)},
        {"01.3.2026", core::make_date(2026, 3, 1)},
        {"29.02.2028", core::make_date(2028, 2, 29)},
        {"0001-01-01", core::first_writable_date},
        {"9999-12-31", core::last_writable_date},
        // not a real day, or outside the years 1..9999
        {"29.02.2026", std::nullopt},
        {"31.04.2026", std::nullopt},
        {"00.01.2026", std::nullopt},
        {"01.13.2026", std::nullopt},
        {"2026-02-30", std::nullopt},
        {"01.01.0000", std::nullopt},
        {"0000-12-31", std::nullopt},
        {"01.01.10000", std::nullopt},
        {"10000-01-01", std::nullopt},
        // anything but the two forms
        {"", std::nullopt},
        {"16.08.26", std::nullopt},
        {"016.08.2026", std::nullopt},
        {"2026-8-16", std::nullopt},
        {"2026-08-016", std::nullopt},
        {"16-08-2026", std::nullopt},
        {"2026.08.16", std::nullopt},
        {"16/08/2026", std::nullopt},
        {" 16.08.2026", std::nullopt},
        {"16.08.2026 ", std::nullopt},
        {"+16.08.2026", std::nullopt},
        {"16.08.2026x", std::nullopt},
        {"16.08.", std::nullopt},
        {"2026-08", std::nullopt},
        {"20260816", std::nullopt},
    };
    for (const Case& c : cases) {
        // The text is quoted in the message so that an empty or blank-padded input is visible.
        EXPECT_EQ(core::read_date(c.text), c.date) << '"' << c.text << '"';
    }
}

} // namespace
