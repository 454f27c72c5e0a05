// SPDX-License-Identifier: GPL-3.0-or-later
// The text fit's search and the cache of its results.
#include "ui/fit.hpp"
#include "ui/fit_cache.hpp"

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

TEST(FitCache, WhatIsWrittenReadsBackInTheSameEnvironmentOnly) {
    const std::map<std::string, int> entries{
        {"Form1.Button_ZW 15 120x25 Zwischenablage", 13},
        {"tab\tnew line\nback\\slash", 7},
    };
    const std::string text = ui::FitCache::Serialize("gtk 2.24 dpi 96", entries);
    EXPECT_EQ(ui::FitCache::Parse(text, "gtk 2.24 dpi 96"), entries);
    EXPECT_EQ(ui::FitCache::Parse(text, "gtk 2.24 dpi 192"), std::nullopt);
    EXPECT_EQ(ui::FitCache::Parse(ui::FitCache::Serialize("e", {}), "e"),
              (std::map<std::string, int>{}));
}

TEST(FitCache, ADamagedFileIsNoCache) {
    const std::string text = ui::FitCache::Serialize("env", {{"Form1.Label1 16b", 13}});
    std::string garbled = text;
    garbled[garbled.find("13")] = '9';
    std::string zero = ui::FitCache::Serialize("env", {{"Form1.Label1 16b", 0}});
    for (const std::string& bad : {text.substr(0, text.size() / 2), garbled, zero, std::string(),
                                   std::string("\0\xff", 2), text + "x"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ui::FitCache::Parse(bad, "env"), std::nullopt);
    }
}

TEST(FitCache, ImplausibleHeightsAndMoreEntriesThanStoreKeepsAreNoCache) {
    // Each with the right checksum, so that only its content can make it no cache.
    const auto one = [](int px) {
        return std::map<std::string, int>{{"Form1.Label1 16 120x20 Text", px}};
    };
    std::map<std::string, int> full, over;
    for (int i = 0; i < 257; ++i) {
        const std::string key = "Form1.Label" + std::to_string(i) + " 16 120x20 Text";
        over[key] = 12;
        if (i < 256)
            full[key] = 12;
    }
    struct ParseCase {
        const char* name;
        std::map<std::string, int> entries;
        bool read;
    };
    const ParseCase cases[] = {
        {"height 1", one(1), true},
        {"height 1000", one(1000), true},
        {"height 1001", one(1001), false},
        {"a negative height", one(-12), false},
        {"as many entries as Store keeps", full, true},
        {"one more", over, false},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = ui::FitCache::Parse(ui::FitCache::Serialize("env", c.entries), "env");
        EXPECT_EQ(read.has_value(), c.read);
        if (read) {
            EXPECT_EQ(*read, c.entries);
        }
    }
}

} // namespace
