// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/export_texts.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono;

// number_caption puts the count as the upper end of a range from 1 into a fixed caption; no count
// below 1 is tried here.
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

// dated_file_name keeps only the year's last two digits, so 2000 and 2100 both give 00 and 1999
// gives 99; month and day are zero-padded, so every name has 16 bytes: six letters, six digits and
// the four-byte extension.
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

// saved_text joins directory and name with one slash, adding none after the root or to an empty
// directory, and replaces bytes in the directory that are no UTF-8 while passing valid sequences
// through unchanged, four-byte ones included.
TEST(ExportTexts, SavedTextIsTheFullPath) {
    struct SavedCase {
        std::string_view dir, name, text;
    };
    // The replacements come one per maximal invalid subpart: a lead byte cut short gives one,
    // while a surrogate or a sequence above U+10FFFF gives one per byte, since its second byte is
    // already out of range for its lead.
    static constexpr SavedCase cases[] = {
        {"/home/anna", "export.ics", "Gespeichert: /home/anna/export.ics"},
        {"/home/anna", "export261217.ics", "Gespeichert: /home/anna/export261217.ics"},
        {"/", "export.ics", "Gespeichert: /export.ics"}, // the root: no doubled slash
        {"/tmp/a b/T\xc3\xa4tigkeiten", "export.ics",
         "Gespeichert: /tmp/a b/T\xc3\xa4tigkeiten/export.ics"},
        {"", "export.ics", "Gespeichert: export.ics"}, // no directory known
        // A directory named in Latin-1 ("T\xe4") and other bytes that are no UTF-8: one U+FFFD
        // each, the rest kept as it is.
        {"/T\xe4tig", "export.ics", "Gespeichert: /T\xef\xbf\xbdtig/export.ics"},
        {"/\xc3", "x.ics", "Gespeichert: /\xef\xbf\xbd/x.ics"},                 // cut short
        {"/\xc0\xaf", "x.ics", "Gespeichert: /\xef\xbf\xbd\xef\xbf\xbd/x.ics"}, // overlong "/"
        {"/\xed\xa0\x80", "x.ics",                                              // a surrogate
         "Gespeichert: /\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd/x.ics"},
        {"/\xf4\x90\x80\x80", "x.ics", // above U+10FFFF
         "Gespeichert: /\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd/x.ics"},
        {"/\xf0\x9f\x93\x85", "x.ics", "Gespeichert: /\xf0\x9f\x93\x85/x.ics"}, // U+1F4C5
        {"/\xef\xbf\xbf", "x.ics", "Gespeichert: /\xef\xbf\xbf/x.ics"},         // U+FFFF
    };
    for (const SavedCase& c : cases) {
        EXPECT_EQ(core::saved_text(c.dir, c.name), c.text) << c.dir;
    }
}

} // namespace
