// SPDX-License-Identifier: GPL-3.0-or-later
// The text fit's search.
#include "ui/fit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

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

// The search as a control that measures through its size request uses it: one measurement at
// the designed height gives the guess, and each height tried is one more.
int search(int designed, const std::function<double(int)>& overflow_at, int& measured) {
    ++measured;
    const int px = ui::fit::guess(designed, overflow_at(designed), designed);
    return ui::fit::largest_fitting(designed, px,
                                    [&](int h) { return ++measured, overflow_at(h) <= 1; });
}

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
                        const int px = search(
                            designed, [&](int h) { return m.overflow(h); }, measured);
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
    EXPECT_LE(static_cast<double>(total) / cases, 3.5);
    EXPECT_LE(worst, 10);
}

TEST(Fit, KeepsTheDesignedHeightWhenItFitsOrNothingSmallerIsLeft) {
    int measured = 0;
    EXPECT_EQ(search(
                  15, [](int) { return 0.9; }, measured),
              15);
    EXPECT_EQ(measured, 2); // the guess's measurement and the designed height's
    EXPECT_EQ(search(
                  1, [](int) { return 3.0; }, measured),
              1);
    EXPECT_EQ(search(
                  8, [](int) { return 3.0; }, measured),
              1); // fits nowhere
    EXPECT_EQ(ui::fit::largest_fitting(8, 20, [](int h) { return h <= 8; }), 8);
    EXPECT_EQ(ui::fit::largest_fitting(8, -3, [](int h) { return h <= 5; }), 5);
}

// The guess shrinks the measured height by the overflow, the part of the room that does not grow
// with the text left out.
TEST(Fit, TheGuessLeavesOutWhatDoesNotGrowWithTheText) {
    struct Case {
        double at, overflow;
        int designed;
        double fixed;
        int expected;
    };
    static constexpr std::array<Case, 6> cases{{
        {13.33, 1.2841, 16, 0, 10},  // in proportion
        {13.33, 1.2841, 16, 0.2, 9}, // a fifth of the room fixed: 13.33 * 0.8 / 1.0841
        {26.67, 2.4773, 16, 0.2, 9}, // measured at twice the height
        {13.33, 0.5, 16, 0, 16},     // room to spare: the designed height
        {13.33, 0.1, 16, 0.2, 16},   // less than the fixed part: the designed height
        {13.33, 40.0, 16, 0, 1},     // nothing below one pixel
    }};
    for (const Case& c : cases)
        EXPECT_EQ(ui::fit::guess(c.at, c.overflow, c.designed, c.fixed), c.expected)
            << c.at << " px, overflow " << c.overflow << ", fixed " << c.fixed;
}

// Where a measurement costs a font, a step up is measured only where it is worth trying.
TEST(Fit, AStepUpIsMeasuredOnlyWhereWorthTrying) {
    std::vector<int> tried;
    const auto fits = [&](int h) { return tried.push_back(h), h <= 12; };
    EXPECT_EQ(ui::fit::largest_fitting(16, 10, fits, [](int h) { return h <= 11; }), 11);
    EXPECT_EQ(tried, (std::vector<int>{10, 11}));
    tried.clear();
    EXPECT_EQ(ui::fit::largest_fitting(16, 10, fits), 12);
    EXPECT_EQ(tried, (std::vector<int>{10, 11, 12, 13}));
    tried.clear();
    // Down from a guess that does not fit, nothing above is asked.
    EXPECT_EQ(ui::fit::largest_fitting(16, 14, fits, [](int) { return false; }), 12);
    EXPECT_EQ(tried, (std::vector<int>{14, 13, 12}));
}

// Advances as a 13.33-px font shapes them (Pango units, unrounded): each scaled to the height
// and rounded to whole pixels, halves up, as hinted metrics round glyph positions.
TEST(Fit, TextWidthRoundsEachScaledAdvance) {
    const ui::fit::TextMetrics text{13.33, {7700, 7700, 4600, 9000}};
    struct Case {
        int px, width;
    };
    // At 13 px: 7.33 + 7.33 + 4.38 + 8.57 -> 7 + 7 + 4 + 9; at 40 px: 22.56 + 22.56 + 13.48 +
    // 26.37 -> 23 + 23 + 13 + 26 (86.97 unrounded).
    static constexpr std::array<Case, 4> cases{{{13, 27}, {16, 34}, {26, 56}, {40, 85}}};
    for (const Case& c : cases)
        EXPECT_EQ(ui::fit::text_width(text, c.px), c.width) << c.px << " px";
    EXPECT_EQ(ui::fit::text_width({}, 16), 0);
}

// Scaling strays from the font's own advance at a height by a unit or two: a scaled advance
// that close above a half pixel counts rounded down in the width the text has at least.
TEST(Fit, TextWidthAtLeastAllowsForScalingsStray) {
    const ui::fit::TextMetrics near_half{10, {5634, 5634}}; // 5.502 px each at 10 px
    EXPECT_EQ(ui::fit::text_width(near_half, 10), 12);
    EXPECT_EQ(ui::fit::text_width_at_least(near_half, 10), 10);
    const ui::fit::TextMetrics text{13.33, {7700, 7700, 4600, 9000}};
    for (int px : {13, 16, 26, 40})
        EXPECT_EQ(ui::fit::text_width_at_least(text, px), ui::fit::text_width(text, px)) << px;
}

TEST(Fit, AGroupTakesTheLargestHeightAtWhichAllFit) {
    const ui::fit::TextMetrics wide{16, std::vector<int>(10, 9 * 1024)};  // 90 px at 16
    const ui::fit::TextMetrics narrow{16, std::vector<int>(4, 9 * 1024)}; // 36 px at 16
    // The wide text after a 10-px frame in 80 px: at 13 px its glyphs are 7.31 -> 7 px (80 in
    // all), at 14 px 7.88 -> 8 (90).
    EXPECT_EQ(ui::fit::largest_fitting(16, {{wide, 10, 80}}), 13);
    EXPECT_EQ(ui::fit::largest_fitting(16, {{narrow, 0, 80}}), 16);
    EXPECT_EQ(ui::fit::largest_fitting(16, {{narrow, 0, 80}, {wide, 10, 80}}), 13);
    EXPECT_EQ(ui::fit::largest_fitting(16, {{wide, 100, 80}}), 1); // fits nowhere
    // A frame measured at another scale may come as a fraction: 36 + 44.5 is too much.
    EXPECT_EQ(ui::fit::largest_fitting(16, {{narrow, 44, 80}}), 16);
    EXPECT_EQ(ui::fit::largest_fitting(16, {{narrow, 44.5, 80}}), 15);
}

TEST(Fit, AtAScaleTheScaledHeightOrOnePixelLess) {
    struct Case {
        int px96;
        double scale;
        int widest_that_fits, expected;
    };
    static constexpr std::array<Case, 6> cases{{
        {13, 2.0, 99, 26},  // fits: twice
        {13, 2.0, 25, 25},  // one less where twice does not fit
        {13, 2.0, 20, 25},  // never more than one less
        {13, 1.25, 99, 16}, // 16.25 rounded
        {9, 1.5, 99, 14},   // 13.5 rounded half up
        {1, 1.0, 0, 1},     // nothing below one pixel
    }};
    for (const Case& c : cases) {
        int measured = 0;
        const int px = ui::fit::at_scale(c.px96, ui::Scaling(c.scale), [&](int h) {
            ++measured;
            return h <= c.widest_that_fits;
        });
        EXPECT_EQ(px, c.expected) << c.px96 << " px at " << c.scale;
        EXPECT_LE(measured, 1); // only the height it would show is measured
    }
}

} // namespace
