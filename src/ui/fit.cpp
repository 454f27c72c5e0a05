// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/fit.hpp"

#include <algorithm>

namespace ui::fit {
namespace {

// Hinted glyph widths round to whole pixels, so a text set smaller comes out a little wider than
// in proportion: the first estimate is raised by this much so that it is seldom below the answer.
constexpr double kRoundingMargin = 1.04;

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

} // namespace ui::fit
