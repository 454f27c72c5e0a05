// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The scale from the design's 96 dpi to a screen or a window, and the one rounding of a designed
// length to pixels at it: positions, sizes, text heights and GTK's own metrics all round here,
// so that what lines up at 96 dpi lines up at every scale.
#include <cmath>

namespace ui {

class Scaling {
  public:
    constexpr Scaling() = default;
    explicit constexpr Scaling(double factor) : factor_(factor) {}

    // The screen's (or window's) resolution over the design's.
    constexpr double Factor() const { return factor_; }
    // Whether this is the design's own resolution, where nothing is scaled.
    constexpr bool IsDesign() const { return factor_ == 1.0; }
    // A length of the design in pixels at this scale, rounded to the nearest (halves away from
    // zero).
    int Px(int designed) const { return static_cast<int>(std::lround(designed * factor_)); }
    // A length at this scale as it would be at the design's resolution, rounded alike.
    int Designed(int px) const { return static_cast<int>(std::lround(px / factor_)); }

    friend constexpr bool operator==(Scaling, Scaling) = default;

  private:
    double factor_ = 1.0;
};

} // namespace ui
