// SPDX-License-Identifier: GPL-3.0-or-later
/* GtkCalendar 2.24 fixes the width of its month and year arrows at 10 px and their drawing at
 * 8 px, whatever the resolution; the program widens them through the calendar's private data
 * at another scale and draws them larger. The module reads that width, and the floor sets it
 * and draws the arrows as the program does, so that the calendar shows the same pixels. */
#pragma once
#include <gtk/gtk.h>

/* The leading fields of GtkCalendar 2.24's private data, in its order. */
typedef struct {
    GdkWindow* header_win;
    GdkWindow* day_name_win;
    GdkWindow* main_win;
    GdkWindow* week_win;
    GdkWindow* arrow_win[4]; /* year left, year right, month left, month right */
    guint header_h;
    guint day_name_h;
    guint main_h;
    guint arrow_state[4];
    guint arrow_width;
} CalendarPrivate;

enum { calendar_arrow_width = 10, calendar_arrow_box = 8 };

static CalendarPrivate* calendar_private(GtkCalendar* cal) {
    return gtk_major_version == 2 && gtk_minor_version == 24 && cal->priv
               ? (CalendarPrivate*)cal->priv
               : NULL;
}
