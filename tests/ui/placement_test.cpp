// SPDX-License-Identifier: GPL-3.0-or-later
// A window's span on one axis, moved into the work area just as far as it must.
#include "ui/placement.hpp"

#include <gtest/gtest.h>

#include <array>

namespace {

TEST(Placement, MovesInJustAsFarAsNeeded) {
    struct Case {
        int designed, length, area_start, area_length, expected;
    };
    static constexpr std::array cases{
        Case{350, 535, 0, 1280, 350},   // fits: the designed place
        Case{350, 930, 0, 1280, 350},   // ends exactly at the edge
        Case{350, 931, 0, 1280, 349},   // one pixel over
        Case{350, 669, 0, 800, 131},    // the main window at 120 dpi on 800 px
        Case{250, 468, 40, 520, 92},    // below a top panel, above a bottom one
        Case{250, 200, 300, 400, 300},  // the place is under a panel: down to the area
        Case{350, 900, 0, 800, 0},      // longer than the area: its start stays visible
        Case{350, 900, 1280, 800, 1280} // on a second monitor
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::fit_into(c.designed, c.length, c.area_start, c.area_length), c.expected)
            << c.designed << " " << c.length << " in " << c.area_start << "+" << c.area_length;
}

} // namespace

namespace {

TEST(Placement, ScaledDownOnlyWhereTheWindowWouldNotFit) {
    struct Case {
        double screen;
        int width, height;
        GdkRectangle area;
        double expected;
    };
    static const std::array cases{
        Case{2.0, 535, 226, {0, 0, 1366, 720}, 2.0},         // fits: the screen's
        Case{2.0, 320, 374, {0, 0, 1366, 720}, 720.0 / 374}, // too tall: the height's
        Case{1.5, 535, 226, {0, 0, 800, 600}, 800.0 / 535},  // too wide: the width's
        Case{2.0, 320, 374, {0, 0, 1024, 600}, 600.0 / 374}, // the smaller of the two
        Case{2.0, 320, 374, {0, 0, 300, 300}, 1.0},          // never below the design's
        Case{1.0, 535, 226, {0, 0, 400, 200}, 1.0},          // at 96 dpi nothing changes
        Case{1.25, 320, 374, {0, 40, 800, 520}, 1.25},       // 120 dpi on a small screen
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ui::scale_into(c.screen, c.width, c.height, c.area), c.expected)
            << c.screen << " " << c.width << "x" << c.height << " in " << c.area.width << "x"
            << c.area.height;
}

} // namespace
