// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What assistive technology (a screen reader, through GTK's accessibility module) reads of a
// widget: its name, its description and its relations to other widgets.
#include <atk/atk.h>
#include <gtk/gtk.h>

#include <string>

namespace ui {

// Whether an accessibility implementation is loaded (GTK_MODULES=gail). Without one, nothing
// could read what is set here, and the calls below do nothing.
bool accessibility_active();

void set_accessible_name(GtkWidget* w, const std::string& name);
std::string accessible_description(GtkWidget* w); // "" where none is set or read
void set_accessible_description(GtkWidget* w, const std::string& description);
// from stands in relation to to ("described by"), and to in the reverse one to from.
void relate(GtkWidget* from, AtkRelationType relation, GtkWidget* to, AtkRelationType reverse);

// A screen reader reads the text view's lines as its text holds them, between line feeds, not
// as they wrap on screen: a line that wraps is read whole. For text whose lines are items (a
// list), not for running text.
void read_lines_whole(GtkWidget* text_view);

// Has a screen reader speak text now, at every call: a notification of the window that draws
// nothing. A window of the layer's kind (a GtkFixed inside) only.
void announce(GtkWindow* window, const std::string& text);

// A key of the window (keyval with mods) that moves the focus to target, drawn nowhere (no
// underlined letter) and outside the tab order.
void focus_key(GtkWindow* window, guint keyval, GdkModifierType mods, GtkWidget* target);

} // namespace ui
