// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/export_texts.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono;

TEST(ExportTexts, NumberCaption) {
    struct CaptionCase {
        std::int32_t anzahl;
        const char* caption;
    };
    static constexpr CaptionCase cases[] = {
        {1, "lfd. Nr. (1-1) anh\xc3\xa4ngen"},
        {10, "lfd. Nr. (1-10) anh\xc3\xa4ngen"},
        {100, "lfd. Nr. (1-100) anh\xc3\xa4ngen"},
    };
    for (const CaptionCase& c : cases) {
        EXPECT_EQ(core::number_caption(c.anzahl), c.caption) << c.anzahl;
    }
}

TEST(ExportTexts, DatedFileNameHasTwoDigitsEachForYearMonthDay) {
    struct NameCase {
        year_month_day today;
        const char* name;
    };
    static constexpr NameCase cases[] = {
        {2026y / March / 15, "export260315.ics"},    {2030y / January / 5, "export300105.ics"},
        {2000y / January / 1, "export000101.ics"},   {2000y / February / 29, "export000229.ics"},
        {2000y / December / 31, "export001231.ics"}, {1999y / July / 4, "export990704.ics"},
        {2100y / October / 9, "export001009.ics"},
    };
    for (const NameCase& c : cases) {
        const std::string name = core::dated_file_name(c.today);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(name.size(), 16u) << name;
    }
}

TEST(ExportTexts, SavedTextNamesTheFullPath) {
    // The directory is taken byte for byte, also with spaces and non-ASCII letters.
    EXPECT_EQ(core::saved_text("/tmp/Termine 2027", "export.ics"),
              "Gespeichert: /tmp/Termine 2027/export.ics");
    EXPECT_EQ(core::saved_text("/home/j\xc3\xbcrgen", "export261217.ics"),
              "Gespeichert: /home/j\xc3\xbcrgen/export261217.ics");
}

} // namespace
