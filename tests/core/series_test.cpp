// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/series.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using core::make_date;

// Checks that step_days forms the step in 64 bits: 306,783,378 weeks times 7 gives 2,147,483,646
// days, just under the int32 maximum, while one more week gives 2,147,483,653, which only fits in
// 64 bits. The int32 extremes in weeks reach about ±15 billion days.
TEST(Series, StepIsFormedIn64Bits) {
    struct StepCase {
        std::int32_t intervall;
        bool wochen;
        std::int64_t step;
    };
    static constexpr StepCase cases[] = {
        {1, false, 1},
        {-3, false, -3},
        {0, true, 0},
        {2, true, 14},
        {306'783'378, true, 2'147'483'646},
        {306'783'379, true, 2'147'483'653}, // would wrap to a negative step in 32 bits
        {2'147'483'647, false, 2'147'483'647},
        {2'147'483'647, true, 15'032'385'529},
        {-2'147'483'647 - 1, true, -15'032'385'536},
    };
    for (const StepCase& c : cases) {
        // The streamed text names the failing intervall and unit, since a loop over the table
        // gives no per-case name.
        EXPECT_EQ(core::step_days(c.intervall, c.wochen), c.step)
            << c.intervall << (c.wochen ? " weeks" : " days");
    }
}

// Puts a line feed after every text, the last included, to match series_list output. An empty
// vector yields an empty string.
std::string lines(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts) {
        joined += text + '\n';
    }
    return joined;
}

// The first date followed by count - 1 lines of the same text.
std::vector<std::string> first_then(const std::string& first, int count, const std::string& rest) {
    std::vector<std::string> texts{first};
    // resize keeps first as element zero and appends copies of rest up to count. A count of 0
    // would drop first too, so callers pass at least 1.
    texts.resize(static_cast<std::size_t>(count), rest);
    return texts;
}

// One table row: the start date, step, unit flag, the anzahl passed in and the exact lines
// expected back.
struct SeriesCase {
    const char* name;
    core::Date start;
    std::int32_t intervall;
    bool wochen;
    std::int32_t anzahl;
    std::vector<std::string> dates;
};

TEST(Series, ListsTheDatesOfTheSeries) {
    // The expected lists show dates clamped at 31.12.9999 and 01.01.0001 rather than wrapping.
    // They also show intervall 0 repeating the start, and an anzahl of 0 still giving the first
    // line. Jan 31 plus 30 days lands on 02.03.2026 because the step counts days, not months.
    const SeriesCase cases[] = {
        {"two weeks",
         make_date(2026, 8, 16),
         2,
         true,
         3,
         {"16.08.2026", "30.08.2026", "13.09.2026"}},
        {"leap day",
         make_date(2028, 2, 28),
         1,
         false,
         3,
         {"28.02.2028", "29.02.2028", "01.03.2028"}},
        {"year end",
         make_date(2026, 12, 30),
         1,
         false,
         3,
         {"30.12.2026", "31.12.2026", "01.01.2027"}},
        {"30 days, no month arithmetic",
         make_date(2026, 1, 31),
         30,
         false,
         4,
         {"31.01.2026", "02.03.2026", "01.04.2026", "01.05.2026"}},
        {"2,000,000 days",
         make_date(2026, 8, 16),
         2'000'000,
         false,
         3,
         {"16.08.2026", "10.06.7502", "31.12.9999"}},
        {"largest exact week step", make_date(2026, 8, 16), 306'783'378, true, 10,
         first_then("16.08.2026", 10, "31.12.9999")},
        {"week step beyond 32 bits", make_date(2026, 8, 16), 306'783'379, true, 10,
         first_then("16.08.2026", 10, "31.12.9999")},
        {"largest intervall in weeks", make_date(2026, 8, 16), 2'147'483'647, true, 100,
         first_then("16.08.2026", 100, "31.12.9999")},
        {"backwards before year 1",
         make_date(1, 1, 2),
         -1,
         false,
         4,
         {"02.01.0001", "01.01.0001", "01.01.0001", "01.01.0001"}},
        {"smallest intervall in weeks", make_date(2026, 8, 16), -2'147'483'647 - 1, true, 100,
         first_then("16.08.2026", 100, "01.01.0001")},
        {"intervall 0",
         make_date(2026, 8, 16),
         0,
         false,
         3,
         {"16.08.2026", "16.08.2026", "16.08.2026"}},
        {"one date", make_date(2026, 8, 16), 5, false, 1, {"16.08.2026"}},
        {"no date asked for", make_date(2026, 8, 16), 5, false, 0, {"16.08.2026"}},
    };
    for (const SeriesCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The first line is supplied as date_text(start), so each expected list begins with the
        // start formatted the same way.
        const std::string list =
            core::series_list(core::date_text(c.start), c.start, c.intervall, c.wochen, c.anzahl);
        EXPECT_EQ(list, lines(c.dates));
    }
}

TEST(Series, ListIsElevenBytesPerDateWithALineFeedAfterEach) {
    const core::Date start = make_date(2026, 8, 16);
    const std::string list = core::series_list("16.08.2026", start, 1, true, 100);
    // 100 weekly dates at 11 bytes each, ten for dd.mm.yyyy and one line feed, give 1100 bytes.
    ASSERT_EQ(list.size(), 1100u);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const char c = list[i];
        // Each entry occupies 11 bytes, so i % 11 gives the position within its line: dots at 2
        // and 5, the line feed at 10, digits elsewhere.
        const std::size_t column = i % 11;
        if (column == 10) {
            ASSERT_EQ(c, '\n') << "at byte " << i;
        } else if (column == 2 || column == 5) {
            ASSERT_EQ(c, '.') << "at byte " << i;
        } else {
            ASSERT_TRUE(c >= '0' && c <= '9') << "at byte " << i;
        }
    }
    // The hundredth entry starts at byte 99 × 11 = 1089 and must equal the start plus 99 weeks.
    EXPECT_EQ(list.substr(99 * 11), core::date_text(start + std::chrono::weeks{99}) + '\n');
}

TEST(Series, FirstLineIsTakenOverUnchanged) {
    // The first line is the start label's text, not formatted again here.
    EXPECT_EQ(core::series_list("heute", make_date(2026, 8, 16), 1, false, 2),
              "heute\n17.08.2026\n");
}

// An anzahl of 1 uses the singular form with "am"; any larger count uses the plural with "erster".
// The given date text is inserted unchanged in both forms.
TEST(Series, SummaryCountsTheDatesAndNamesTheFirst) {
    struct SummaryCase {
        std::int32_t anzahl;
        const char* summary;
    };
    static constexpr SummaryCase cases[] = {
        {1, "1 Termin am 17.12.2026"},
        {2, "2 Termine, erster 17.12.2026"},
        {10, "10 Termine, erster 17.12.2026"},
        {100, "100 Termine, erster 17.12.2026"},
    };
    for (const SummaryCase& c : cases)
        EXPECT_EQ(core::series_summary(c.anzahl, "17.12.2026"), c.summary) << c.anzahl;
}

} // namespace
