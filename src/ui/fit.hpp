// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Fitting texts into their boxes: the largest font height, at most the designed one, at which a
// control's text fits its room. Pure arithmetic over measurements the caller makes.
//
// The fit is decided once, at the design's 96 dpi, and every scale shows that height times the
// scale, as it shows positions and sizes: one look at every resolution.
#include "ui/scaling.hpp"

#include <functional>
#include <vector>

namespace ui::fit {

// The one search of every fit: the largest height in 1..designed at which `fits` holds (1 where
// none does), for a control that does not get smaller as its text gets larger. It starts at a
// guess (the closer, the fewer heights measured) and steps down to a height that fits, or up
// while the next one does. Where a measurement costs a font loaded, `worth_trying` may keep a
// step up from being measured that what was measured so far says would not fit.
int largest_fitting(int designed, int guess, const std::function<bool(int px)>& fits,
                    const std::function<bool(int px)>& worth_trying = {});

// A first guess from one measurement: a text measured at a height, too large (or small) by an
// overflow (its natural size over its room), grows almost in proportion to its height, and the
// `fixed` part of the room that the control takes whatever the text (its frame, as a fraction of
// the room) does not grow at all. Clamped to 1..designed.
int guess(double measured_px, double overflow, int designed, double fixed = 0);

// A line of text as shaped at one pixel height: its glyphs' advances in Pango units, unrounded.
// Unrounded advances grow in proportion to the height, so one shaping gives the width at every
// height: each advance scaled, then rounded to whole pixels as hinted metrics round them.
// Its line's height and its ink's (in pixels, unrounded) grow with the height alike.
struct TextMetrics {
    double px = 0;
    std::vector<int> advances;
    double line = 0;
    double ink = 0;
};

// The text's width in pixels at a height.
int text_width(const TextMetrics& text, int px);

// A width the text has at least at a height: each advance scaled is taken a few units short,
// more than scaling strays from what the font gives at that height, before it is rounded.
int text_width_at_least(const TextMetrics& text, int px);

// One text of a group at 96 dpi: the text, the control's frame around it (everything of its
// width that is not the text) and the room the control may take.
struct Member {
    TextMetrics text;
    double frame = 0;
    int room = 0;
    // Where the height is limited too: the height the text needs per pixel of its height (its
    // ink in a box of fixed height lower than a line, where the line moves so that the ink
    // stands inside; its line where it sizes itself), and the height it gets (0: not limited).
    double ink_height_per_px = 0;
    double height_room = 0;
};

// Whether every member fits at a height, and the largest height in 1..designed at which they do
// (1 when none fits at all).
bool all_fit(const std::vector<Member>& members, int px);
int largest_fitting(int designed, const std::vector<Member>& members);

// The height at a scale: the 96-dpi height times the scale, rounded, or one pixel less where
// that does not fit (hinted texts are relatively narrower when larger, so that is rare).
int at_scale(int px96, const Scaling& scale, const std::function<bool(int px)>& fits);

} // namespace ui::fit
