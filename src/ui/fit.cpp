// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/fit.hpp"

#include <algorithm>
#include <cmath>

namespace ui::fit {
namespace {

// Hinted glyph widths round to whole pixels, so a text set smaller comes out a little wider than
// in proportion: the first estimate is raised by this much so that it is seldom below the answer.
constexpr double kRoundingMargin = 1.04;
constexpr int kUnit = 1024; // Pango units per pixel

} // namespace

int largest_fitting(int designed, const OverflowAt& overflow_at) {
    const double at_designed = overflow_at(designed);
    if (at_designed <= 1 || designed <= 1)
        return designed;
    // The text grows with its height and the frame around it does not, so the designed height
    // shrunk by its overflow is close to the answer: start there and step to it.
    int px =
        std::clamp(static_cast<int>(designed * kRoundingMargin / at_designed), 1, designed - 1);
    if (overflow_at(px) > 1) {
        while (px > 1 && overflow_at(--px) > 1) {
        }
        return px;
    }
    while (px + 1 < designed && overflow_at(px + 1) <= 1)
        ++px;
    return px;
}

int text_width(const TextMetrics& text, int px) {
    if (text.px <= 0)
        return 0;
    long long units = 0;
    for (int a : text.advances) {
        // Rounded to the nearest whole pixel, halves up, as Pango rounds glyph positions.
        const long long scaled = std::llround(a * px / text.px);
        units += (scaled + kUnit / 2) & ~static_cast<long long>(kUnit - 1);
    }
    return static_cast<int>(units / kUnit);
}

int largest_fitting(int designed, const std::vector<Member>& members) {
    const auto fits = [&](int px) {
        return std::all_of(members.begin(), members.end(), [px](const Member& m) {
            return m.frame + text_width(m.text, px) <= m.room + 1e-6 &&
                   (m.height_room <= 0 || m.ink_height_per_px * px <= m.height_room + 1e-6);
        });
    };
    int px = std::max(designed, 1);
    while (px > 1 && !fits(px))
        --px;
    return px;
}

int at_scale(int px96, double scale, const std::function<bool(int px)>& fits) {
    const int px = std::max(1, static_cast<int>(std::lround(px96 * scale)));
    return px > 1 && !fits(px) ? px - 1 : px;
}

} // namespace ui::fit
