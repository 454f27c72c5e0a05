// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Pictures from the compiled-in resources.
#include "ui/glib_ptr.hpp"
#include "ui/layout.hpp"
#include "ui/scaling.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace ui {

using Pixbuf = GObjectPtr<GdkPixbuf>;

// Loads a picture; throws when the resource is missing or unreadable.
Pixbuf load_pixbuf(const std::string& resource);
// The picture scaled with its proportions to fit a box (never enlarged beyond it). Each picture
// and box is made once and shared: the result is not to be changed.
GdkPixbuf* load_picture(const std::string& resource, int box_width, int box_height);
// The image a button with a glyph shows left of its caption: a stock icon for a button of a
// kind ("ButtonKind=OK"), or a glyph picture whose halves are the enabled and disabled looks;
// at the screen's scale.
GtkWidget* make_glyph(const ControlRow& row, const Scaling& scale);

// How large a theme draws a part: the box around the pixels that paint sets on a w x h
// picture of the background colour (empty where it draws nothing). A theme's engine may draw
// fixed images whatever box it is given.
GdkRectangle painted_ink(int w, int h, const GdkColor& background,
                         const std::function<void(GdkDrawable*)>& paint);

} // namespace ui
