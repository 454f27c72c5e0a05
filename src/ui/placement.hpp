// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a window goes on the screen: its designed place, unless it would leave the screen's work
// area there (a small screen, a high resolution); then it moves in just as far as it must.
#include <gtk/gtk.h>

namespace ui {

// The start of a span of `length` at `designed`, moved into [area_start, area_start + area_length)
// as far as needed; a span longer than the area starts at the area's start.
int fit_into(int designed, int length, int area_start, int area_length);

// The scale at which a window of a designed (96-dpi) size is shown in an area: the screen's,
// or where the window would not fit at it, the largest at which it does (every control stays
// within reach), never below the design's own size.
double scale_into(double screen_scale, int width, int height, const GdkRectangle& area);

// The part of the screen that windows may take around (x, y): the monitor there, less the panels
// that the window manager keeps clear (_NET_WORKAREA, where one sets it).
GdkRectangle work_area(GdkScreen* screen, int x, int y);

// The top left corner for a window of the given place and size.
GdkPoint placed_on(GdkScreen* screen, const GdkRectangle& designed);

} // namespace ui
