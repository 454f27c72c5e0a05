// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Fitting texts into their boxes: the largest font height, at most the designed one, at which a
// control's text fits its room. Pure arithmetic over measurements the caller makes.
//
// The fit is decided once, at the design's 96 dpi, and every scale shows that height times the
// scale, as it shows positions and sizes: one look at every resolution.
#include <functional>
#include <vector>

namespace ui::fit {

// The control's natural size over its room with the text at a pixel height: 1 or less fits,
// above 1 is too large by that factor.
using OverflowAt = std::function<double(int px)>;

// The largest height in 1..designed that fits (designed itself when nothing smaller does),
// given that a control does not get smaller as its text gets larger. The size grows almost
// linearly with the height, so few heights need measuring: the designed one, an estimate from
// its overflow, and the next ones up or down from there to the answer.
int largest_fitting(int designed, const OverflowAt& overflow_at);

// A line of text as shaped at one pixel height: its glyphs' advances in Pango units, unrounded.
// Unrounded advances grow in proportion to the height, so one shaping gives the width at every
// height: each advance scaled, then rounded to whole pixels as hinted metrics round them.
struct TextMetrics {
    double px = 0;
    std::vector<int> advances;
};

// The text's width in pixels at a height.
int text_width(const TextMetrics& text, int px);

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

// The largest height in 1..designed at which every member fits (1 when none fits at all).
int largest_fitting(int designed, const std::vector<Member>& members);

// The height at a scale: the 96-dpi height times the scale, rounded, or one pixel less where
// that does not fit (hinted texts are relatively narrower when larger, so that is rare).
int at_scale(int px96, double scale, const std::function<bool(int px)>& fits);

} // namespace ui::fit
