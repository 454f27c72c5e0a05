// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/calendar_arrows.hpp"

namespace ui::calendar_arrows {
namespace {

// The leading fields of GtkCalendar 2.24's private data, in its order.
struct Private {
    GdkWindow* header_win;
    GdkWindow* day_name_win;
    GdkWindow* main_win;
    GdkWindow* week_win;
    GdkWindow* arrow_win[4]; // year left, year right, month left, month right
    guint header_h;
    guint day_name_h;
    guint main_h;
    guint arrow_state[4];
    guint arrow_width;
};

Private* priv(GtkCalendar* cal) {
    return reinterpret_cast<Private*>(cal->priv);
}

bool is_child(GdkWindow* parent, GdkWindow* w) {
    return w && parent && gdk_window_get_parent(w) == parent;
}

} // namespace

bool widen(GtkCalendar* cal, int width_px) {
    if (gtk_major_version != 2 || gtk_minor_version != 24 || !cal->priv ||
        gtk_widget_get_realized(GTK_WIDGET(cal)))
        return false;
    Private* p = priv(cal);
    // Unrealized, every window is still unset and the width is GTK's.
    if (p->header_win || p->day_name_win || p->main_win || p->week_win || p->arrow_win[0] ||
        p->arrow_win[1] || p->arrow_win[2] || p->arrow_win[3] ||
        p->arrow_width != static_cast<guint>(kWidth))
        return false;
    p->arrow_width = static_cast<guint>(width_px);
    gtk_widget_queue_resize(GTK_WIDGET(cal));
    return true;
}

bool check_realized(GtkCalendar* cal) {
    GtkWidget* w = GTK_WIDGET(cal);
    Private* p = priv(cal);
    bool ok = is_child(w->window, p->header_win) && is_child(w->window, p->main_win);
    for (GdkWindow* arrow : p->arrow_win) {
        int aw = 0, ah = 0;
        if (ok && is_child(p->header_win, arrow))
            gdk_drawable_get_size(arrow, &aw, &ah);
        ok = ok && aw == static_cast<int>(p->arrow_width);
    }
    for (guint state : p->arrow_state)
        ok = ok && state <= GTK_STATE_INSENSITIVE;
    if (!ok) {
        p->arrow_width = static_cast<guint>(kWidth);
        gtk_widget_queue_resize(w);
    }
    return ok;
}

void draw(GtkCalendar* cal, const GdkEventExpose* ev, int box_px) {
    Private* p = priv(cal);
    for (int i = 0; i < 4; ++i) {
        GdkWindow* win = p->arrow_win[i];
        if (!win || ev->window != win)
            continue;
        GtkWidget* w = GTK_WIDGET(cal);
        const auto state = static_cast<GtkStateType>(p->arrow_state[i]);
        // Over GTK's own small arrow: its background, then the arrow at the screen's scale, placed
        // as GTK places its own (a little left of the middle for a left arrow).
        cairo_t* cr = gdk_cairo_create(win);
        gdk_cairo_set_source_color(cr, &w->style->bg[state]);
        cairo_paint(cr);
        cairo_destroy(cr);
        int width = 0, height = 0;
        gdk_drawable_get_size(win, &width, &height);
        const bool left = i == 0 || i == 2;
        const int x = width / 2 - (left ? box_px * 3 / kBox : box_px / 2);
        gtk_paint_arrow(w->style, win, state, GTK_SHADOW_OUT, nullptr, w, "calendar",
                        left ? GTK_ARROW_LEFT : GTK_ARROW_RIGHT, TRUE, x, height / 2 - box_px / 2,
                        box_px, box_px);
    }
}

} // namespace ui::calendar_arrows
