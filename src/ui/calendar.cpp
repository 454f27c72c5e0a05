// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/calendar.hpp"

#include "ui/accessible.hpp"
#include "ui/fit.hpp"
#include "ui/fonts.hpp"
#include "ui/glib_ptr.hpp"
#include "ui/images.hpp"

#include <gdk/gdkkeysyms.h>
#include <libintl.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {
namespace {

// The month and year arrows at a screen's scale. GTK 2.24 fixes their width at 10 px (hit area
// included) and draws them in an 8 px box, whatever the resolution, and offers no property for
// either. The width is a field of the calendar's private data; GTK 2.24 is the last GTK 2
// series, so its layout no longer changes, and it is checked against the live calendar before
// it is written: where anything differs, the calendar keeps GTK's arrows.
namespace calendar_arrows {

// GTK's width of an arrow and of the box it is drawn in, at 96 dpi.
constexpr int kWidth = 10;
constexpr int kBox = 8;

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
    guint max_month_width;
    guint max_year_width;
    guint day_width;
    guint week_width;
    guint min_day_width;
};

Private* priv(GtkCalendar* cal) {
    return reinterpret_cast<Private*>(cal->priv);
}

// Whether the calendar is GTK 2.24's, whose private data this reads.
bool gtk_2_24(GtkCalendar* cal) {
    return gtk_major_version == 2 && gtk_minor_version == 24 && cal->priv;
}

bool is_child(GdkWindow* parent, GdkWindow* w) {
    return w && parent && gdk_window_get_parent(w) == parent;
}

// Before the calendar is realized: sets the arrows' width. False (and nothing changed) when the
// calendar does not look as expected.
bool widen(GtkCalendar* cal, int width_px) {
    if (!gtk_2_24(cal) || gtk_widget_get_realized(GTK_WIDGET(cal)))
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

// Before the calendar is realized, after a successful widen(): the arrows' width for a while.
void set_width(GtkCalendar* cal, int width_px) {
    if (!gtk_widget_get_realized(GTK_WIDGET(cal))) {
        priv(cal)->arrow_width = static_cast<guint>(width_px);
        gtk_widget_queue_resize(GTK_WIDGET(cal));
    }
}

// After it is realized: whether the private data still matches the calendar's own windows. When
// it does not, the width goes back to GTK's and false is returned.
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

using DrawArrow = decltype(GtkStyleClass::draw_arrow);

struct ArrowDrawing {
    DrawArrow paint;
    int box_px;
};

// The theme's arrow drawing, or where it draws arrows of one size whatever the box (several
// engines do), GTK's own in the theme's colours, in a box as tall as the theme's arrow times
// the scale where that is larger than the box (Adwaita's arrow is 9 px in GTK's 8).
ArrowDrawing arrow_drawing(GtkWidget* w, int box_px, const Scaling& scale) {
    const auto ink = [w](DrawArrow paint, int box) {
        return painted_ink(box + 4, box + 4, w->style->bg[GTK_STATE_NORMAL], [&](GdkDrawable* d) {
            GtkStyle* style = gtk_style_attach(GTK_STYLE(g_object_ref(w->style)), d);
            paint(style, d, GTK_STATE_NORMAL, GTK_SHADOW_OUT, nullptr, w, "calendar",
                  GTK_ARROW_LEFT, TRUE, 2, 2, box, box);
            gtk_style_detach(style);
            g_object_unref(style);
        });
    };
    constexpr double kScaledEnough = 0.85; // of the scale: rounding and a line's width
    const DrawArrow theme = GTK_STYLE_GET_CLASS(w->style)->draw_arrow;
    const GdkRectangle at96 = ink(theme, kBox);
    if (at96.width <= 0 || ink(theme, box_px).width >= at96.width * scale.Factor() * kScaledEnough)
        return {theme, box_px};
    return {GTK_STYLE_CLASS(g_type_class_peek(GTK_TYPE_STYLE))->draw_arrow,
            std::max(box_px, scale.Px(at96.height))};
}

// Draws the arrow whose window the expose event is for, if it is one, with a box of box_px.
void draw(GtkCalendar* cal, const GdkEventExpose* ev, int box_px, DrawArrow paint) {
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
        paint(w->style, win, state, GTK_SHADOW_OUT, nullptr, w, "calendar",
              left ? GTK_ARROW_LEFT : GTK_ARROW_RIGHT, TRUE, x, height / 2 - box_px / 2, box_px,
              box_px);
    }
}

} // namespace calendar_arrows

// The heading and the week rows. GTK 2.24 makes the heading as tall as its text plus the row
// spacing above and below it, and gives the week rows the height they ask for, leaving the
// rest of a taller box blank below the last one. The row spacing is kept to what the heading's
// arrows need, and the days window (whose height GTK divides among the six rows) is stretched
// to the box's bottom. Checked against the live calendar: where its windows are not where GTK
// 2.24 puts them, nothing changes.
namespace calendar_rows {

using calendar_arrows::gtk_2_24;
using calendar_arrows::priv;
using calendar_arrows::Private;

// GTK's heading around its arrows at 96 dpi: 3 px above their box, 4 below.
constexpr int kAroundArrows = 7;

// The height of the heading's text, from a size request at the given row spacing; -1 when
// the calendar does not look as expected.
int heading_text(GtkCalendar* cal, int spacing) {
    if (!gtk_2_24(cal))
        return -1;
    const int h = static_cast<int>(priv(cal)->header_h) - 2 * spacing;
    return h > 0 && h < 10000 ? h : -1;
}

// After GTK has placed the calendar's windows: the days window down to the box's bottom. Its
// height (0: left as GTK made it).
int stretch(GtkCalendar* cal) {
    GtkWidget* w = GTK_WIDGET(cal);
    if (!gtk_2_24(cal) || !gtk_widget_get_realized(w))
        return 0;
    Private* p = priv(cal);
    if (!calendar_arrows::is_child(w->window, p->header_win) ||
        !calendar_arrows::is_child(w->window, p->day_name_win) ||
        !calendar_arrows::is_child(w->window, p->main_win))
        return 0;
    gint inner = 0;
    gtk_widget_style_get(w, "inner-border", &inner, nullptr);
    const int border = w->style->ythickness + inner;
    const int top = static_cast<int>(p->header_h + p->day_name_h) + border;
    gint x = 0, y = 0, width = 0, height = 0;
    gdk_window_get_geometry(p->main_win, &x, &y, &width, &height, nullptr);
    const int bottom = w->allocation.height - border;
    if (y != top || height != static_cast<int>(p->main_h) || bottom <= y + height)
        return 0;
    p->main_h = static_cast<guint>(bottom - y);
    gdk_window_resize(p->main_win, width, bottom - y);
    return bottom - y;
}

// A size request sets the rows' height back to GTK's: before the rows are drawn or hit, the
// stretched height again, as long as the days window still has it.
void keep(GtkCalendar* cal, int stretched) {
    if (stretched <= 0 || !gtk_widget_get_realized(GTK_WIDGET(cal)))
        return;
    Private* p = priv(cal);
    gint width = 0, height = 0;
    gdk_drawable_get_size(p->main_win, &width, &height);
    if (height == stretched)
        p->main_h = static_cast<guint>(stretched);
}

} // namespace calendar_rows

// GtkCalendar 2.24's width from its texts' widths, so that a height can be ruled out without
// the font it would load. The texts are the ones GTK measures; the widths it keeps of them and
// the width it requests are checked against the formula before it is trusted.
namespace calendar_width {

using calendar_arrows::priv;

// GTK's widths of its texts: the longest month name and the year, each with 8 px, and a day's
// column (the widest day number or day name).
struct Columns {
    int month = 0, year = 0, day = 0;
    bool operator==(const Columns&) const = default;
};

Columns kept(GtkCalendar* cal) {
    const calendar_arrows::Private* p = priv(cal);
    return {static_cast<int>(p->max_month_width), static_cast<int>(p->max_year_width),
            static_cast<int>(p->min_day_width)};
}

// The heading (month and year, four arrows, 3 px at each end and between them) or the seven
// day columns with the focus line around each, whichever is wider, in the frame.
int requested(GtkCalendar* cal, const Columns& c) {
    GtkWidget* w = GTK_WIDGET(cal);
    gint focus_width = 0, focus_padding = 0, inner = 0;
    gtk_widget_style_get(w, "focus-line-width", &focus_width, "focus-padding", &focus_padding,
                         "inner-border", &inner, nullptr);
    const int heading = c.month + c.year + 4 * static_cast<int>(priv(cal)->arrow_width) + 9;
    const int days = 7 * (c.day + 2 * (focus_width + focus_padding)) + 2 * inner;
    return std::max(heading, days) + 2 * w->style->xthickness;
}

// The texts as GTK makes them: month and day names from the C library in the locale's
// language, the year and day numbers from GTK's messages. False where GTK's day numbers are not
// plain (localized digits), or the calendar shows what the formula leaves out.
bool texts(GtkCalendar* cal, std::vector<std::string>& month, std::vector<std::string>& year,
           std::vector<std::string>& day) {
    constexpr auto kShown = GTK_CALENDAR_SHOW_HEADING | GTK_CALENDAR_SHOW_DAY_NAMES;
    const auto flags = gtk_calendar_get_display_options(cal);
    if ((flags & ~GTK_CALENDAR_SHOW_DETAILS) != kShown ||
        std::string_view(g_dpgettext2("gtk20", "calendar:day:digits", "%d")) != "%d")
        return false;
    const auto local = [](const char* format, time_t t) {
        char buffer[256] = {};
        struct tm tm {};
        gmtime_r(&t, &tm);
        if (strftime(buffer, sizeof buffer, format, &tm) == 0)
            return std::string();
        GCharPtr utf8(g_locale_to_utf8(buffer, -1, nullptr, nullptr, nullptr));
        return utf8 ? std::string(utf8.get()) : std::string();
    };
    // Where the C library has them, the month names as they stand alone.
    const std::string alone = local("%OB", 0);
    const bool standalone = !alone.empty() && alone != "%OB" && alone != "OB";
    for (int i = 0; i < 12; ++i)
        month.push_back(local(standalone ? "%OB" : "%B", static_cast<time_t>(i) * 2764800));
    year.emplace_back(g_dpgettext2("gtk20", "year measurement template", "2000"));
    for (int i = 0; i < 9; ++i)
        day.push_back(std::to_string(i * 11));
    for (int i = 0; i < 7; ++i)
        day.push_back(local("%a", static_cast<time_t>(i + 3) * 86400));
    const auto empty = [](const std::string& t) { return t.empty(); };
    return std::none_of(month.begin(), month.end(), empty) &&
           std::none_of(day.begin(), day.end(), empty);
}

// The texts shaped in the desktop's font at its own height.
std::optional<CalendarTexts> shape(GtkCalendar* cal, DesktopFont& font) {
    std::vector<std::string> month, year, day;
    if (!texts(cal, month, year, day))
        return std::nullopt;
    CalendarTexts shaped;
    const auto all = [&font](const std::vector<std::string>& from,
                             std::vector<fit::TextMetrics>& to) {
        for (const std::string& t : from) {
            to.push_back(font.ShapeText(t));
            if (to.back().advances.empty())
                return false;
        }
        return true;
    };
    if (!all(month, shaped.month) || !all(year, shaped.year) || !all(day, shaped.day))
        return std::nullopt;
    return shaped;
}

Columns columns(const CalendarTexts& t, int px, int (*width)(const fit::TextMetrics&, int)) {
    Columns c;
    for (const fit::TextMetrics& m : t.month)
        c.month = std::max(c.month, width(m, px) + 8);
    for (const fit::TextMetrics& m : t.year)
        c.year = std::max(c.year, width(m, px) + 8);
    for (const fit::TextMetrics& m : t.day)
        c.day = std::max(c.day, width(m, px));
    return c;
}

} // namespace calendar_width

// GTK's translations put the year or the month first for a heading that reads in the
// locale's direction, but the windows read left to right whatever the locale. Where the locale
// reads right to left, the calendar starts with GTK's own order (month, then year), as in every
// other locale, so that its month arrows stand where they stand elsewhere.
GtkWidget* new_calendar() {
    constexpr const char* kDomain = "gtk20"; // GTK 2's messages
    if (std::string_view(g_dgettext(kDomain, "default:LTR")) != "default:RTL")
        return gtk_calendar_new();
    const char* bound = bindtextdomain(kDomain, nullptr);
    const std::string was = bound ? bound : "";
    bindtextdomain(kDomain, "/dev/null"); // untranslated while the calendar reads its order
    GtkWidget* cal = gtk_calendar_new();
    if (!was.empty())
        bindtextdomain(kDomain, was.c_str());
    return cal;
}

// ---- the marked day

constexpr int this_month = 1; // GtkCalendar's mark of a cell of the month shown

struct Bound {
    TCalendar& calendar;
    const ControlContext& context;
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

// Whether the focus comes in from the keyboard (Alt+D, or a screen reader's own move), not with a
// click into the calendar or with its window's activation.
bool entered_from_keyboard() {
    GdkEvent* ev = gtk_get_current_event();
    const GdkEventType type = ev ? ev->type : GDK_NOTHING;
    if (ev)
        gdk_event_free(ev);
    return type != GDK_BUTTON_PRESS && type != GDK_2BUTTON_PRESS && type != GDK_3BUTTON_PRESS &&
           type != GDK_FOCUS_CHANGE;
}

bool same_day(CalendarDate a, CalendarDate b) {
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

// Once the focus has gone elsewhere and that is told (the accessibility module tells it when
// idle), the calendar is described by what describes it again: a change a screen reader no
// longer says, as it no longer reads the calendar.
gboolean describe_at_rest(gpointer data) {
    GtkWidget* w = GTK_WIDGET(data);
    if (gtk_widget_get_realized(w) && !gtk_widget_has_focus(w))
        if (const std::optional<std::string> text = describing_text(w)) {
            const char* now = atk_object_get_description(gtk_widget_get_accessible(w));
            if (*text != (now ? now : ""))
                set_accessible_description(w, *text);
        }
    return FALSE;
}

} // namespace

struct CalendarSignals {
    static void realize(gpointer c) { static_cast<TCalendar*>(c)->OnRealize(); }
    static void take(gpointer c) { static_cast<TCalendar*>(c)->Take(); }
    static gboolean expose(gpointer c, GdkEventExpose* ev) {
        return static_cast<TCalendar*>(c)->OnExpose(ev);
    }
    static void allocated(gpointer c) { static_cast<TCalendar*>(c)->StretchRows(); }
    static void keep_rows(gpointer c) { static_cast<TCalendar*>(c)->KeepRows(); }
};

extern "C" {
static gboolean on_calendar_press(GtkWidget*, GdkEventButton* ev, gpointer data) {
    CalendarSignals::keep_rows(data); // GTK finds the day clicked from the rows' height
    if (ev->button == 1 && ev->type == GDK_BUTTON_PRESS)
        static_cast<TCalendar*>(data)->Pressed();
    return FALSE;
}
static gboolean on_calendar_release(GtkWidget* w, GdkEventButton* ev, gpointer data) {
    if (ev->button != 1 || !w->window)
        return FALSE;
    gint ox = 0, oy = 0;
    gdk_window_get_origin(w->window, &ox, &oy);
    const double x = ev->x_root - ox, y = ev->y_root - oy;
    static_cast<TCalendar*>(data)->Released(x >= 0 && y >= 0 && x < w->allocation.width &&
                                            y < w->allocation.height);
    return FALSE;
}
static gboolean on_calendar_key(GtkWidget* w, GdkEventKey* ev, gpointer data) {
    CalendarSignals::keep_rows(data); // GTK redraws the days a key moves to by the rows' height
    // Enter takes the day the keyboard went to as a click on it does: the calendar selects its
    // focus cell first, as it does at Space, then the click event follows. Other keys stay its own.
    const bool enter =
        ev->keyval == GDK_Return || ev->keyval == GDK_KP_Enter || ev->keyval == GDK_ISO_Enter;
    if (!enter || (ev->state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK)))
        return FALSE;
    GdkEventKey space = *ev;
    space.keyval = GDK_space;
    GTK_WIDGET_CLASS(G_OBJECT_GET_CLASS(w))->key_press_event(w, &space);
    CalendarSignals::take(data);
    return TRUE;
}
static gboolean on_calendar_focus_in(GtkWidget* w, GdkEventFocus*, gpointer) {
    // The keyboard starts from the selected day. GtkCalendar's own focus cell starts nowhere,
    // and its first arrow key goes to the grid's first cell, whatever the date.
    GtkCalendar* cal = GTK_CALENDAR(w);
    for (int row = 0; row < 6; ++row)
        for (int col = 0; col < 7; ++col)
            if (cal->day_month[row][col] == this_month && cal->day[row][col] == cal->selected_day) {
                cal->focus_row = row;
                cal->focus_col = col;
            }
    return FALSE;
}
static void on_calendar_realize(GtkWidget*, gpointer data) {
    CalendarSignals::realize(data);
}
static gboolean on_calendar_expose(GtkWidget*, GdkEventExpose* ev, gpointer data) {
    return CalendarSignals::expose(data, ev);
}
static gboolean on_calendar_expose_rows(GtkWidget*, GdkEventExpose*, gpointer data) {
    CalendarSignals::keep_rows(data);
    return FALSE;
}
static void on_calendar_allocated(GtkWidget*, GtkAllocation*, gpointer data) {
    CalendarSignals::allocated(data);
}
static gboolean on_calendar_keys(GtkWidget* w, GdkEventKey* ev, gpointer data) {
    auto& b = *static_cast<Bound*>(data);
    GtkCalendar* cal = GTK_CALENDAR(w);
    const bool space = ev->keyval == GDK_space || ev->keyval == GDK_KP_Space;
    const std::optional<CalendarMove> move = move_of(w, ev);
    if (!space && !move)
        return FALSE;
    // The description is what is spoken: a screen reader reads a change of the focused
    // control's description at once.
    b.context.guard([&] {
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

static gboolean on_calendar_focus_in_keys(GtkWidget* w, GdkEventFocus*, gpointer data) {
    // Entered from the keyboard, the marked day is the start date, in its month: what is said now
    // is where the next key goes on from. The description is set before the focus is told, so a
    // screen reader reads it with the calendar, not as a change.
    auto& b = *static_cast<Bound*>(data);
    GtkCalendar* cal = GTK_CALENDAR(w);
    b.context.guard([&] {
        if (b.keys.start && entered_from_keyboard()) {
            const CalendarDate start = b.keys.start();
            if (!same_day(b.calendar.Date(), start))
                b.calendar.SetDate(start);
            show_mark(cal, start);
        }
        set_accessible_description(w, b.keys.moved(marked_day(cal)));
    });
    return FALSE;
}

static gboolean on_calendar_focus_out(GtkWidget* w, GdkEventFocus*, gpointer) {
    // Said as the focus leaves, the start date would only delay what the focus goes to.
    if (accessibility_active())
        g_idle_add_full(G_PRIORITY_LOW, describe_at_rest, g_object_ref(w), g_object_unref);
    return FALSE;
}

static void free_bound(gpointer data, GClosure*) {
    delete static_cast<Bound*>(data);
}
}

// ---- clicks, and the arrows drawn

void TCalendar::OnRealize() {
    // GtkCalendar draws into windows of its own (heading, day names, days, arrows), and not
    // all of them take button events: a click on them would pass the calendar by.
    std::vector<GdkWindow*> todo{widget_->window};
    while (!todo.empty()) {
        GdkWindow* win = todo.back();
        todo.pop_back();
        gdk_window_set_events(win, static_cast<GdkEventMask>(gdk_window_get_events(win) |
                                                             GDK_BUTTON_PRESS_MASK |
                                                             GDK_BUTTON_RELEASE_MASK));
        GList* children = gdk_window_get_children(win);
        for (GList* l = children; l; l = l->next)
            todo.push_back(GDK_WINDOW(l->data));
        g_list_free(children);
    }
    if (arrows_scaled_)
        arrows_scaled_ = calendar_arrows::check_realized(GTK_CALENDAR(widget_));
    StretchRows();
}

void TCalendar::StretchRows() {
    rows_h_ = calendar_rows::stretch(GTK_CALENDAR(widget_));
}

void TCalendar::KeepRows() const {
    calendar_rows::keep(GTK_CALENDAR(widget_), rows_h_);
}

bool TCalendar::OnExpose(GdkEventExpose* ev) {
    if (arrows_scaled_) {
        if (!draw_arrow_.paint) {
            const auto drawing = calendar_arrows::arrow_drawing(
                widget_, context_.scale.Px(calendar_arrows::kBox), context_.scale);
            draw_arrow_.paint = drawing.paint;
            draw_arrow_.box_px = drawing.box_px;
        }
        calendar_arrows::draw(GTK_CALENDAR(widget_), ev, draw_arrow_.box_px, draw_arrow_.paint);
    }
    return false;
}

// ---- the text, its spacing, the date

TCalendar::TCalendar(const ControlContext& context, const ControlRow& row)
    : TControl(context, row) {
    // The heading sets the calendar's width; without the inner border a larger font fits.
    static const bool compact = [] {
        gtk_rc_parse_string("style \"turnolia-calendar\" { GtkCalendar::inner-border = 0 }\n"
                            "class \"GtkCalendar\" style \"turnolia-calendar\"\n");
        return true;
    }();
    (void)compact;
    GtkWidget* cal = new_calendar();
    gtk_calendar_set_display_options(GTK_CALENDAR(cal),
                                     static_cast<GtkCalendarDisplayOptions>(
                                         GTK_CALENDAR_SHOW_HEADING | GTK_CALENDAR_SHOW_DAY_NAMES));
    Init(cal, cal, cal);
    if (row.date)
        SetDate(*row.date);
    gtk_widget_add_events(cal, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
    if (!context.scale.IsDesign()) {
        arrows_scaled_ =
            calendar_arrows::widen(GTK_CALENDAR(cal), context_.scale.Px(calendar_arrows::kWidth));
        g_signal_connect_after(cal, "expose-event", G_CALLBACK(on_calendar_expose), this);
    }
    g_signal_connect_after(cal, "realize", G_CALLBACK(on_calendar_realize), this);
    g_signal_connect_after(cal, "size-allocate", G_CALLBACK(on_calendar_allocated), this);
    g_signal_connect(cal, "expose-event", G_CALLBACK(on_calendar_expose_rows), this);
    g_signal_connect(cal, "button-press-event", G_CALLBACK(on_calendar_press), this);
    g_signal_connect(cal, "button-release-event", G_CALLBACK(on_calendar_release), this);
    g_signal_connect(cal, "key-press-event", G_CALLBACK(on_calendar_key), this);
    g_signal_connect(cal, "focus-in-event", G_CALLBACK(on_calendar_focus_in), nullptr);
}

void TCalendar::Released(bool inside) {
    // A click is the left button pressed and released inside the calendar, wherever in it; by
    // the release the calendar has settled its selection, also after a month or year arrow.
    const bool click = pressed_ && inside;
    pressed_ = false;
    if (click)
        Take();
}

void TCalendar::Take() {
    // OnClick shows the new start date, and the label that describes the calendar changes its
    // description with it: held back, the only change told is what is said of the day taken.
    AtkObject* a = accessibility_active() ? gtk_widget_get_accessible(widget_) : nullptr;
    if (a)
        g_object_freeze_notify(G_OBJECT(a));
    Fire("OnClick");
    if (a && taken_)
        context_.guard([&] { set_accessible_description(widget_, taken_(Date())); });
    if (a)
        g_object_thaw_notify(G_OBJECT(a));
}

double TCalendar::Overflow() const {
    // Both ways: the heading sets the width, the six week rows the height. The month shown
    // does not matter: GtkCalendar sizes its heading for the longest month name and any year.
    const GtkRequisition r = Request();
    return std::max(static_cast<double>(r.width) / RoomOf(row_.width),
                    static_cast<double>(r.height) / RoomOf(row_.height));
}

int TCalendar::RoomOf(int designed) const {
    return std::max(as_96_ ? designed : context_.scale.Px(designed), 1);
}

std::optional<int> TCalendar::LeastWidthAt(int px) {
    // The texts' widths scale with the height to within a pixel's rounding. Where those of the
    // last request are what GTK kept and its width is the formula's, the width at px is known
    // without the font it would load.
    GtkCalendar* cal = GTK_CALENDAR(widget_);
    if (!calendar_arrows::gtk_2_24(cal) || !RequestedAt(font_px_in_use_, spacing_h_, spacing_v_))
        return std::nullopt;
    if (!shaped_tried_) {
        shaped_tried_ = true;
        shaped_ = calendar_width::shape(cal, *context_.font);
    }
    if (!shaped_)
        return std::nullopt;
    const calendar_width::Columns kept = calendar_width::kept(cal);
    if (calendar_width::columns(*shaped_, font_px_in_use_, fit::text_width) != kept ||
        calendar_width::requested(cal, kept) != requested_.size.width)
        return std::nullopt;
    return calendar_width::requested(
        cal, calendar_width::columns(*shaped_, px, fit::text_width_at_least));
}

bool TCalendar::SurelyTooWide(int px) {
    const std::optional<int> least = LeastWidthAt(px);
    return least && *least > RoomOf(row_.width);
}

int TCalendar::DesignedSpacing() const {
    // The theme's separations at the screen's scale, as long as none of the program's is set.
    if (designed_spacing_ < 0) {
        gint h = 0, v = 0;
        gtk_widget_ensure_style(widget_);
        gtk_widget_style_get(widget_, "horizontal-separation", &h, "vertical-separation", &v,
                             nullptr);
        designed_spacing_ = context_.scale.Px(std::max(h, v));
    }
    return designed_spacing_;
}

GtkRequisition TCalendar::NaturalSize() const {
    gtk_widget_ensure_style(widget_);
    return Request();
}

GtkRequisition TCalendar::Request() const {
    const GtkRequisition r = natural_size(widget_);
    KeepRows();
    requested_ = {r, font_px_in_use_, spacing_h_, spacing_v_, as_96_};
    return r;
}

bool TCalendar::RequestedAt(int px, int horizontal, int vertical) const {
    return requested_.px > 0 && requested_.px == px && requested_.as_96 == as_96_ &&
           (horizontal < 0 || requested_.horizontal == horizontal) &&
           requested_.vertical == vertical;
}

int TCalendar::HeadingHeight() const {
    GtkCalendar* cal = GTK_CALENDAR(widget_);
    return calendar_arrows::gtk_2_24(cal) ? static_cast<int>(calendar_arrows::priv(cal)->header_h)
                                          : -1;
}

int TCalendar::RowSpacingForHeading(int heading96) {
    // The heading's text measured without spacing; the spacing makes up the rest, above and
    // below it.
    SetSpacing(spacing_h_, 0);
    // The heading's height does not depend on the column spacing: a request at this text
    // without row spacing has set it already.
    if (!RequestedAt(font_px_in_use_, -1, 0))
        NaturalSize();
    const int text = calendar_rows::heading_text(GTK_CALENDAR(widget_), 0);
    if (text < 0)
        return 0;
    // The arrows' box and GTK's room around it (which does not grow with the scale).
    const int box = as_96_ ? calendar_arrows::kBox : context_.scale.Px(calendar_arrows::kBox);
    const int arrows = std::max(box + calendar_rows::kAroundArrows - text + 1, 0) / 2;
    if (heading96 < 0) // at 96 dpi
        return arrows;
    return std::max(
        static_cast<int>(std::lround((heading96 * context_.scale.Factor() - text) / 2.0)), arrows);
}

void TCalendar::SetSpacing(int horizontal, int vertical) {
    if (horizontal == spacing_h_ && vertical == spacing_v_)
        return;
    DesignedSpacing(); // the theme's, read before the first change
    spacing_h_ = horizontal;
    spacing_v_ = vertical;
    SetStyle();
}

void TCalendar::SetStyle() {
    // The focus metrics are written each time: a style bound later takes precedence, and one
    // that leaves them out would let an earlier one's stand.
    if (focus_width_ < 0) {
        gtk_widget_ensure_style(widget_);
        gtk_widget_style_get(widget_, "focus-line-width", &focus_width_, "focus-padding",
                             &focus_padding_, nullptr);
    }
    const auto focus = [this](int v) { return as_96_ ? context_.scale.Designed(v) : v; };
    const int horizontal = spacing_h_, vertical = spacing_v_;
    // Style properties come only from rc styles: one bound to this calendar's path.
    gchar* raw_path = nullptr;
    gtk_widget_path(widget_, nullptr, &raw_path, nullptr);
    const GCharPtr path(raw_path);
    const std::string h = std::to_string(horizontal), v = std::to_string(vertical);
    const std::string style = "turnolia-calendar-" + h + "-" + v + (as_96_ ? "-96" : "");
    const std::string rc = "style \"" + style + "\" { GtkCalendar::horizontal-separation = " + h +
                           " GtkCalendar::vertical-separation = " + v +
                           " GtkCalendar::inner-border = 0 GtkCalendar::focus-line-width = " +
                           std::to_string(focus(focus_width_)) + " GtkCalendar::focus-padding = " +
                           std::to_string(focus(focus_padding_)) + " }\nwidget \"" + path.get() +
                           "\" style \"" + style + "\"\n";
    gtk_rc_parse_string(rc.c_str());
    gtk_widget_reset_rc_styles(widget_);
}

int TCalendar::LargestFittingText() {
    // Each height measured is a font loaded: the first measurement is at the desktop's default
    // font, which the windows load anyway, and the overflow grows almost linearly with the
    // height, so a line through two measurements tells whether one pixel more could fit; only
    // then is it measured.
    const int designed = as_96_ ? DesignedFontPx96() : DesignedFontPx();
    gtk_widget_ensure_style(widget_);
    const PangoFontDescription* fd = widget_->style->font_desc;
    double at = pango_font_description_get_size(fd) / static_cast<double>(PANGO_SCALE);
    if (!pango_font_description_get_size_is_absolute(fd))
        at *= context_.dpi / 72.0;
    const double first = Overflow();
    if (first <= 1 && at >= designed)
        return designed;
    constexpr double kMargin = 1.03; // how far a measurement strays from the line
    int last_px = 0;
    double last = 0;
    std::optional<double> slope; // of the line, through the first measurement and the last
    const auto fits = [&](int px) {
        last_px = px;
        last = OverflowAt(px);
        return last <= 1;
    };
    const auto worth_trying = [&](int px) {
        if (!slope)
            slope = (first - last) / std::max(at - last_px, 1e-6);
        return last + *slope <= kMargin && !SurelyTooWide(px);
    };
    // Its arrows, borders and the spacing around its cells do not grow with the text: about a
    // fifth of its room (measured with DejaVu, Noto, Cantarell and Liberation Sans under four
    // themes, 96 to 288 dpi). A guess that counts them is mostly the answer; one too high costs a
    // font that nothing shows, and from one that fits a step up is measured only where the line
    // says it may fit.
    constexpr double kFixed = 0.2;
    return fit::largest_fitting(designed, fit::guess(at, first, designed, kFixed), fits,
                                worth_trying);
}

int TCalendar::OwnFit() {
    // The text first: the largest that fits with the columns and rows at their tightest. Then
    // each spacing on its own, as loose as the box allows that text: the columns up to the
    // theme's, the rows until no band is left below the last one (GTK leaves a taller box's
    // height there, unused).
    requested_ = {};
    SetSpacing(0, 0);
    // Decided as at 96 dpi, and shown at that height times the scale, as the other texts: its
    // size has parts of GTK's own that do not scale, so measured at this scale a relatively
    // larger text would fit. The calendar is measured with its scaled metrics (arrows, focus
    // line) at their 96-dpi values for that, and against its 96-dpi room.
    // The heading is as tall as its text or its arrows need at 96 dpi, and at a scale that
    // height times the scale: the row spacing adds to it above and below the text.
    int heading96 = -1;
    if (!context_.scale.IsDesign()) {
        SetAs96(true);
        fitted_px96_ = LargestFittingText();
        UseFont(fitted_px96_);
        const int v96 = RowSpacingForHeading(-1);
        const int text96 = calendar_rows::heading_text(GTK_CALENDAR(widget_), 0);
        heading96 = text96 > 0 ? text96 + 2 * v96 : -1;
        SetSpacing(0, 0);
        SetAs96(false);
    }
    const int px = context_.scale.IsDesign()
                       ? (fitted_px96_ = LargestFittingText())
                       : fit::at_scale(fitted_px96_, context_.scale,
                                       [this](int h) { return OverflowAt(h) <= 1; });
    UseFont(px);
    // The last measurement was mostly at this text and the tightest spacing.
    const GtkRequisition tight = RequestedAt(px, 0, 0) ? requested_.size : NaturalSize();
    SetSpacing(1, 0);
    const GtkRequisition one = NaturalSize();
    const int room_w = context_.scale.Px(row_.width), room_h = context_.scale.Px(row_.height);
    // Each step of a spacing widens the calendar by a whole number of pixels.
    const auto loosest = [](int at0, int at1, int room, int free) {
        return at1 > at0 ? std::max(0, (room - at0) / (at1 - at0)) : free;
    };
    int h = std::min(loosest(tight.width, one.width, room_w, DesignedSpacing()), DesignedSpacing());
    SetSpacing(h, 0);
    int v = heading96 > 0 || context_.scale.IsDesign() ? RowSpacingForHeading(heading96) : 0;
    SetSpacing(h, v);
    for (GtkRequisition r = NaturalSize();
         (r.width > room_w && h > 0) || (r.height > room_h && v > 0); r = NaturalSize())
        SetSpacing(r.width > room_w && h > 0 ? h - 1 : h, r.height > room_h && v > 0 ? v - 1 : v),
            h = spacing_h_, v = spacing_v_;
    return px;
}

void TCalendar::SetAs96(bool on) {
    as_96_ = on;
    if (arrows_scaled_)
        calendar_arrows::set_width(GTK_CALENDAR(widget_),
                                   on ? calendar_arrows::kWidth
                                      : context_.scale.Px(calendar_arrows::kWidth));
    SetStyle();
    gtk_widget_reset_rc_styles(widget_);
}

CalendarDate TCalendar::Date() const {
    guint y = 0, m = 0, d = 0;
    gtk_calendar_get_date(GTK_CALENDAR(widget_), &y, &m, &d);
    return {static_cast<int>(y), m + 1, d};
}

void TCalendar::SetDate(CalendarDate d) {
    GtkCalendar* cal = GTK_CALENDAR(widget_);
    gtk_calendar_select_day(cal, 1); // a day that every month has, while the month changes
    gtk_calendar_select_month(cal, d.month - 1, static_cast<guint>(d.year));
    gtk_calendar_select_day(cal, d.day);
}

// ---- keys

void handle_calendar_keys(TCalendar& calendar, CalendarKeys keys) {
    GtkWidget* w = calendar.Widget();
    // ATK announces no change when a description is set for the first time: with one from the
    // start (the start date's label, or an empty one) already the first move is heard.
    if (accessibility_active() && !gtk_widget_get_accessible(w)->description)
        set_accessible_description(w, "");
    calendar.taken_ = keys.taken;
    auto* bound = new Bound{calendar, calendar.context_, std::move(keys)};
    g_signal_connect_data(w, "key-press-event", G_CALLBACK(on_calendar_keys), bound, free_bound,
                          GConnectFlags(0));
    g_signal_connect(w, "focus-in-event", G_CALLBACK(on_calendar_focus_in_keys), bound);
    g_signal_connect(w, "focus-out-event", G_CALLBACK(on_calendar_focus_out), nullptr);
}

} // namespace ui
