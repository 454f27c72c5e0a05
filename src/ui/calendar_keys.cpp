// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/calendar_keys.hpp"

#include "ui/accessible.hpp"
#include "ui/application.hpp"
#include "ui/form.hpp"
#include "ui/glib_ptr.hpp"

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <optional>

namespace ui {
namespace {

constexpr int this_month = 1; // GtkCalendar's mark of a cell of the month shown

struct Bound {
    TCalendar& calendar;
    CalendarKeys keys;
};

std::optional<CalendarMove> move_of(GtkWidget* w, const GdkEventKey* ev) {
    // Ctrl as GTK's own calendar reads it: months on Left/Right, years on Up/Down.
    const bool ctrl = (ev->state & GDK_CONTROL_MASK) != 0;
    const bool rtl = gtk_widget_get_direction(w) == GTK_TEXT_DIR_RTL;
    switch (ev->keyval) {
    case GDK_Left:
    case GDK_KP_Left:
        return ctrl ? CalendarMove::MonthBack : rtl ? CalendarMove::DayOn : CalendarMove::DayBack;
    case GDK_Right:
    case GDK_KP_Right:
        return ctrl ? CalendarMove::MonthOn : rtl ? CalendarMove::DayBack : CalendarMove::DayOn;
    case GDK_Up:
    case GDK_KP_Up:
        return ctrl ? CalendarMove::YearBack : CalendarMove::WeekBack;
    case GDK_Down:
    case GDK_KP_Down:
        return ctrl ? CalendarMove::YearOn : CalendarMove::WeekOn;
    default:
        return std::nullopt;
    }
}

// The focus cell's day where it is one of the month shown, else the selected day.
CalendarDate marked_day(const GtkCalendar* cal) {
    const int r = cal->focus_row, c = cal->focus_col;
    const bool in_month = r >= 0 && r < 6 && c >= 0 && c < 7 && cal->day_month[r][c] == this_month;
    const int day = in_month ? cal->day[r][c] : std::max(cal->selected_day, 1);
    return {cal->year, static_cast<unsigned>(cal->month + 1), static_cast<unsigned>(day)};
}

void show_mark(GtkCalendar* cal, CalendarDate d) {
    if (d.year != cal->year || static_cast<int>(d.month) != cal->month + 1) {
        // The selection keeps its day of the month, as at GTK's own month keys, or takes the
        // new month's last day.
        const int selected = cal->selected_day;
        gtk_calendar_select_day(cal, 0);
        gtk_calendar_select_month(cal, d.month - 1, static_cast<guint>(d.year));
        int last = 1;
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 7; ++c)
                if (cal->day_month[r][c] == this_month)
                    last = std::max(last, cal->day[r][c]);
        if (selected > 0)
            gtk_calendar_select_day(cal, static_cast<guint>(std::min(selected, last)));
    }
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 7; ++c)
            if (cal->day_month[r][c] == this_month && cal->day[r][c] == static_cast<int>(d.day)) {
                cal->focus_row = r;
                cal->focus_col = c;
            }
    gtk_widget_queue_draw(GTK_WIDGET(cal));
}

// The text of the first object that describes w (what it is described by).
std::optional<std::string> describing_text(GtkWidget* w) {
    AtkObject* a = gtk_widget_get_accessible(w);
    GObjectPtr<AtkRelationSet> set(atk_object_ref_relation_set(a));
    AtkRelation* r = atk_relation_set_get_relation_by_type(set.get(), ATK_RELATION_DESCRIBED_BY);
    GPtrArray* targets = r ? atk_relation_get_target(r) : nullptr;
    if (!targets || targets->len == 0)
        return std::nullopt;
    const char* name = atk_object_get_name(ATK_OBJECT(g_ptr_array_index(targets, 0)));
    return std::string(name ? name : "");
}

} // namespace

extern "C" {
static gboolean on_calendar_keys(GtkWidget* w, GdkEventKey* ev, gpointer data) {
    auto& b = *static_cast<Bound*>(data);
    GtkCalendar* cal = GTK_CALENDAR(w);
    const bool space = ev->keyval == GDK_space || ev->keyval == GDK_KP_Space;
    const std::optional<CalendarMove> move = move_of(w, ev);
    if (!space && !move)
        return FALSE;
    // The description is what is spoken: a screen reader reads a change of the focused
    // control's description at once.
    b.calendar.Owner().Application().Guard([&] {
        const CalendarDate from = marked_day(cal);
        if (space) {
            set_accessible_description(w, b.keys.marked(from));
            return;
        }
        const CalendarDate to = b.keys.move(from, *move);
        show_mark(cal, to);
        set_accessible_description(w, b.keys.moved(to));
    });
    // Space goes on to GTK, which selects the marked cell on screen.
    return space ? FALSE : TRUE;
}

static gboolean on_calendar_focus_out(GtkWidget* w, GdkEventFocus*, gpointer) {
    // Come back to, the calendar is read with the start date again, not the last day marked.
    // A screen reader may still say the change as the focus leaves: only where there is one.
    if (!accessibility_active())
        return FALSE;
    const char* now = atk_object_get_description(gtk_widget_get_accessible(w));
    if (const std::optional<std::string> text = describing_text(w);
        text && *text != (now ? now : ""))
        set_accessible_description(w, *text);
    return FALSE;
}

static void free_bound(gpointer data, GClosure*) {
    delete static_cast<Bound*>(data);
}
}

void handle_calendar_keys(TCalendar& calendar, CalendarKeys keys) {
    GtkWidget* w = calendar.Widget();
    // ATK announces no change when a description is set for the first time: with one from the
    // start (the start date's label, or an empty one) already the first move is heard.
    if (accessibility_active() && !gtk_widget_get_accessible(w)->description)
        set_accessible_description(w, "");
    g_signal_connect_data(w, "key-press-event", G_CALLBACK(on_calendar_keys),
                          new Bound{calendar, std::move(keys)}, free_bound, GConnectFlags(0));
    g_signal_connect(w, "focus-out-event", G_CALLBACK(on_calendar_focus_out), nullptr);
}

} // namespace ui
