// SPDX-License-Identifier: GPL-3.0-or-later
// The text fit's search.
#include "ui/fit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace {

// A control whose width is a frame plus text that grows with the height, each glyph rounded up
// to whole pixels as hinting does: the kind of measurement the fit is made for.
struct Model {
    int frame, glyphs, room;
    double glyph_per_px;
    double overflow(int px) const {
        const double width = frame + glyphs * std::ceil(glyph_per_px * px);
        return width / room;
    }
};

TEST(Fit, FindsTheLargestHeightThatFitsWithFewMeasurements) {
    int cases = 0, total = 0, worst = 0;
    for (int designed : {9, 13, 15, 16, 27, 32})
        for (int frame : {0, 4, 12, 30})
            for (int glyphs : {4, 11, 20})
                for (double per_px : {0.45, 0.55, 0.61})
                    for (int room : {60, 88, 120, 300}) {
                        const Model m{frame, glyphs, room, per_px};
                        int expected = designed;
                        while (expected > 1 && m.overflow(expected) > 1)
                            --expected;
                        int measured = 0;
                        const int px = ui::fit::largest_fitting(designed, [&](int h) {
                            ++measured;
                            return m.overflow(h);
                        });
                        EXPECT_EQ(px, expected)
                            << "designed " << designed << ", frame " << frame << ", glyphs "
                            << glyphs << ", " << per_px << " per px, room " << room;
                        worst = std::max(worst, measured);
                        total += measured;
                        ++cases;
                    }
    // Trying every height down from the designed one would take up to 30 measurements.
    std::printf("%d cases, %.2f measurements on average, %d at most\n", cases,
                static_cast<double>(total) / cases, worst);
    EXPECT_LE(static_cast<double>(total) / cases, 2.5);
    EXPECT_LE(worst, 10);
}

TEST(Fit, KeepsTheDesignedHeightWhenItFitsOrNothingSmallerIsLeft) {
    int measured = 0;
    EXPECT_EQ(ui::fit::largest_fitting(15, [&](int) { return ++measured, 0.9; }), 15);
    EXPECT_EQ(measured, 1);
    EXPECT_EQ(ui::fit::largest_fitting(1, [](int) { return 3.0; }), 1);
    EXPECT_EQ(ui::fit::largest_fitting(8, [](int) { return 3.0; }), 1); // fits nowhere
}

} // namespace
