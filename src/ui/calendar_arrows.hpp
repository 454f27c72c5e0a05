// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The month and year arrows of a GtkCalendar at a screen's scale. GTK 2.24 fixes their width at
// 10 px (hit area included) and draws them in an 8 px box, whatever the resolution, and offers
// no property for either. The width is a field of the calendar's private data; GTK 2.24 is the
// last GTK 2 series, so its layout no longer changes, and it is checked against the live
// calendar before it is written: where anything differs, the calendar keeps GTK's arrows.
#include <gtk/gtk.h>

namespace ui::calendar_arrows {

// GTK's width of an arrow and of the box it is drawn in, at 96 dpi.
constexpr int kWidth = 10;
constexpr int kBox = 8;

// Before the calendar is realized: sets the arrows' width. False (and nothing changed) when the
// calendar does not look as expected.
bool widen(GtkCalendar* cal, int width_px);
// After it is realized: whether the private data still matches the calendar's own windows. When
// it does not, the width goes back to GTK's and false is returned.
bool check_realized(GtkCalendar* cal);
// Draws the arrow whose window the expose event is for, if it is one, with a box of box_px.
void draw(GtkCalendar* cal, const GdkEventExpose* ev, int box_px);

} // namespace ui::calendar_arrows
