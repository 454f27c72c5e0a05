// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/fit.hpp"

#include <algorithm>
#include <cmath>

namespace ui::fit {
namespace {

constexpr int kUnit = 1024; // Pango units per pixel

} // namespace

int largest_fitting(int designed, int guess, const std::function<bool(int px)>& fits,
                    const std::function<bool(int px)>& worth_trying) {
    designed = std::max(designed, 1);
    int px = std::clamp(guess, 1, designed);
    if (!fits(px)) {
        while (px > 1 && !fits(--px)) {
        }
        return px;
    }
    while (px < designed && (!worth_trying || worth_trying(px + 1)) && fits(px + 1))
        ++px;
    return px;
}

int guess(double measured_px, double overflow, int designed, double fixed) {
    if (overflow <= fixed)
        return designed;
    const double px = measured_px * (1 - fixed) / (overflow - fixed);
    return static_cast<int>(std::clamp(px, 1.0, static_cast<double>(designed)));
}

namespace {

int scaled_width(const TextMetrics& text, int px, long long short_by) {
    if (text.px <= 0)
        return 0;
    long long units = 0;
    for (int a : text.advances) {
        // Rounded to the nearest whole pixel, halves up, as Pango rounds glyph positions.
        const long long scaled = std::llround(a * px / text.px) - short_by;
        units += (scaled + kUnit / 2) & ~static_cast<long long>(kUnit - 1);
    }
    return static_cast<int>(units / kUnit);
}

} // namespace

int text_width(const TextMetrics& text, int px) {
    return scaled_width(text, px, 0);
}

int text_width_at_least(const TextMetrics& text, int px) {
    // The font's advance at a height is its design's scaled and rounded to a unit there, and the
    // kerning's apart: a few units at most from this one's scaled.
    constexpr long long kStray = 4;
    return scaled_width(text, px, kStray);
}

bool all_fit(const std::vector<Member>& members, int px) {
    return std::all_of(members.begin(), members.end(), [px](const Member& m) {
        return m.frame + text_width(m.text, px) <= m.room + 1e-6 &&
               (m.height_room <= 0 || m.ink_height_per_px * px <= m.height_room + 1e-6);
    });
}

int largest_fitting(int designed, const std::vector<Member>& members) {
    // Measuring a member costs no font (its text is shaped once): the search starts at the top.
    return largest_fitting(designed, designed, [&](int px) { return all_fit(members, px); });
}

int at_scale(int px96, const Scaling& scale, const std::function<bool(int px)>& fits) {
    const int px = std::max(1, scale.Px(px96));
    return px > 1 && !fits(px) ? px - 1 : px;
}

} // namespace ui::fit
