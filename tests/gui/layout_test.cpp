// SPDX-License-Identifier: GPL-3.0-or-later
// Every control at its designed place and size, scaled with the screen, and every text whole.
// Run at 96 and at 192 dpi.
#include "harness.hpp"

#include "ui/kinds.hpp"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <optional>
#include <vector>

using namespace harness;

namespace {

GtkRequisition natural(GtkWidget* w) {
    GtkRequisition r{0, 0};
    GTK_WIDGET_GET_CLASS(w)->size_request(w, &r);
    return r;
}

// The label inside a control, if it has one.
GtkWidget* find_label(GtkWidget* w) {
    if (GTK_IS_LABEL(w))
        return w;
    if (!GTK_IS_CONTAINER(w))
        return nullptr;
    GtkWidget* found = nullptr;
    GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
    for (GList* l = kids; l && !found; l = l->next)
        found = find_label(GTK_WIDGET(l->data));
    g_list_free(kids);
    return found;
}

// A calendar's heading window (the one holding the arrows) and its days window (the lowest).
struct CalendarWindows {
    GdkWindow* heading = nullptr;
    GdkWindow* days = nullptr;
};

CalendarWindows calendar_windows(GtkWidget* cal) {
    CalendarWindows found;
    int lowest = -1;
    GList* kids = gdk_window_get_children(cal->window);
    for (GList* l = kids; l; l = l->next) {
        GdkWindow* win = GDK_WINDOW(l->data);
        if (!gdk_window_is_visible(win))
            continue;
        GList* inside = gdk_window_get_children(win);
        if (inside)
            found.heading = win;
        g_list_free(inside);
        int x = 0, y = 0;
        gdk_window_get_position(win, &x, &y);
        if (y > lowest)
            lowest = y, found.days = win;
    }
    g_list_free(kids);
    return found;
}

// The line height of the calendar's heading text: its month names and a year, in its font.
int heading_text_height(GtkWidget* cal) {
    int height = 0;
    std::vector<std::string> texts{"2000"};
    for (int month = 0; month < 12; ++month) {
        std::tm tm{};
        tm.tm_mon = month;
        tm.tm_mday = 1;
        tm.tm_year = 126;
        char buf[128];
        std::strftime(buf, sizeof buf, "%B", &tm);
        gchar* utf8 = g_locale_to_utf8(buf, -1, nullptr, nullptr, nullptr);
        texts.emplace_back(utf8 ? utf8 : buf);
        g_free(utf8);
    }
    for (const std::string& t : texts) {
        PangoLayout* layout = gtk_widget_create_pango_layout(cal, t.c_str());
        int w = 0, h = 0;
        pango_layout_get_pixel_size(layout, &w, &h);
        height = std::max(height, h);
        g_object_unref(layout);
    }
    return height;
}

class Layout : public ProgramTest {
  protected:
    int S(int v) const { return app->ScreenScale().Px(v); }

    void check(ui::TForm& form, int client_w, int client_h) {
        GtkWidget* win = GTK_WIDGET(form.Window());
        EXPECT_EQ(win->allocation.width, S(client_w));
        EXPECT_EQ(win->allocation.height, S(client_h));
        for (auto& c : form.Controls()) {
            const ui::ControlRow& r = c->Row();
            SCOPED_TRACE(form.Name() + "." + r.name);
            GtkAllocation a = c->Widget()->allocation;
            if (!c->Visible())
                continue;
            EXPECT_EQ(a.x, S(r.left));
            EXPECT_EQ(a.y, S(r.top));
            if (!r.auto_size) {
                EXPECT_EQ(a.width, S(r.width));
                EXPECT_EQ(a.height, S(r.height));
            }
            // Nothing reaches past the window's edge.
            EXPECT_LE(a.x + a.width, S(client_w));
            EXPECT_LE(a.y + a.height, S(client_h));
            if (GtkWidget* label = find_label(c->Widget())) {
                // GTK gave the text at least the width it asks for: nothing is cut off.
                EXPECT_LE(natural(label).width, label->allocation.width)
                    << "\"" << gtk_label_get_text(GTK_LABEL(label)) << "\"";
            }
            if (r.kind == ui::Kind::Calendar) {
                GtkRequisition n = natural(c->Widget()); // all six week rows included
                EXPECT_LE(n.width, a.width);
                EXPECT_LE(n.height, a.height);
            }
            if (!r.font.window_default) {
                EXPECT_LE(c->FontHeightInUse(), S(r.font.height_px));
            }
            if (const int px96 = c->FittedPx96(); px96 > 0 && c->Shrinks()) {
                // The 96-dpi height times the scale, or one pixel less where that does not fit.
                const int px = c->FontHeightInUse(), scaled = S(px96);
                if (r.fit_group.empty() && r.kind != ui::Kind::Calendar) { // groups: below
                    EXPECT_TRUE(px == scaled || (px == scaled - 1 && !c->FitsAt(scaled)))
                        << px << " px for " << px96 << " px at 96 dpi";
                    c->SetFontPx(px);
                }
                if (app->ScreenScale().IsDesign() && px < c->DesignedFontPx() &&
                    r.fit_group.empty() && r.kind != ui::Kind::Calendar) {
                    // At the design's resolution, the largest height that fits.
                    EXPECT_GT(c->OverflowAt(px + 1), 1.0) << "fits at " << px + 1 << " px too";
                }
                if (r.kind != ui::Kind::Calendar) {
                    EXPECT_LE(c->OverflowAt(px), 1.0);
                }
            }
            if (auto* cal = dynamic_cast<ui::TCalendar*>(c.get()))
                check_calendar(*cal);
            if ((r.kind == ui::Kind::Edit || r.kind == ui::Kind::Memo) && r.fit_group.empty()) {
                EXPECT_EQ(c->FontHeightInUse(), S(r.font.height_px)); // typed text is never shrunk
            }
            std::printf(
                "%-22s %-13s font %2d px (designed %s)%s%s\n", (form.Name() + "." + r.name).c_str(),
                std::string(ui::kind_info(r.kind).name).c_str(), c->FontHeightInUse(),
                r.font.window_default ? "default" : std::to_string(S(r.font.height_px)).c_str(),
                r.fit_group.empty() ? "" : " group ", r.fit_group.c_str());
        }
        check_groups(form);
    }

    // A group shows one height: the largest at which every member fits.
    void check_groups(ui::TForm& form) {
        std::map<std::string, std::vector<ui::TControl*>> groups;
        for (auto& c : form.Controls())
            if (!c->Row().fit_group.empty())
                groups[c->Row().fit_group].push_back(c.get());
        EXPECT_FALSE(groups.empty()) << form.Name() << " has no fit groups";
        for (auto& [name, members] : groups) {
            SCOPED_TRACE(form.Name() + " group " + name);
            EXPECT_EQ(members, form.GroupMembers(name));
            const int px = members.front()->FontHeightInUse();
            for (ui::TControl* m : members)
                EXPECT_EQ(m->FontHeightInUse(), px) << m->Name();
            for (ui::TControl* m : members)
                if (m->Shrinks()) {
                    EXPECT_LE(m->OverflowAt(px), 1.0) << m->Name();
                }
            const int px96 = members.front()->FittedPx96(), scaled = S(px96);
            bool all_fit_scaled = true;
            for (ui::TControl* m : members)
                all_fit_scaled = all_fit_scaled && (!m->Shrinks() || m->FitsAt(scaled));
            for (ui::TControl* m : members)
                m->SetFontPx(px);
            // The 96-dpi height times the scale, or one pixel less where that does not fit.
            EXPECT_TRUE(px == scaled || (px == scaled - 1 && !all_fit_scaled))
                << px << " px for " << px96 << " px at 96 dpi";
            if (!app->ScreenScale().IsDesign() || px96 >= members.front()->DesignedFontPx96())
                continue;
            // At the design's resolution the largest height at which all fit.
            bool one_more_fits = true;
            for (ui::TControl* m : members)
                one_more_fits = one_more_fits && (!m->Shrinks() || m->OverflowAt(px + 1) <= 1.0);
            for (ui::TControl* m : members)
                m->SetFontPx(px);
            EXPECT_FALSE(one_more_fits) << "all fit at " << px + 1 << " px too";
        }
    }

    // The largest text with the columns and rows at their tightest, then the columns' spacing
    // as loose as that text leaves room for; the heading no taller than its text or arrows
    // need, the week rows over the rest of the height.
    void check_calendar(ui::TCalendar& cal) {
        const int px = cal.FontHeightInUse(), h = cal.HorizontalSpacing(),
                  v = cal.VerticalSpacing();
        const GtkAllocation a = cal.Widget()->allocation;
        const int band = a.height - cal.NaturalSize().height;
        std::printf("calendar: %d px, spacing %d across (of %d) and %d down, rows %d px taller, "
                    "arrows %s\n",
                    px, h, cal.DesignedSpacing(), v, band, cal.ArrowsScaled() ? "scaled" : "GTK's");
        EXPECT_LE(cal.OverflowAt(px), 1.0);
        cal.SetSpacing(h, v);
        // The heading as tall as its text, or as GTK's arrows need (their 8-px box and 7 px of
        // heading around it, scaled): no blank band in it.
        const CalendarWindows parts = calendar_windows(cal.Widget());
        ASSERT_TRUE(parts.heading && parts.days);
        int heading_w = 0, heading_h = 0;
        gdk_drawable_get_size(parts.heading, &heading_w, &heading_h);
        const int text = heading_text_height(cal.Widget());
        std::printf("calendar heading %d px, its text %d px\n", heading_h, text);
        EXPECT_LE(heading_h, std::max(text, S(8 + 7)) + S(1) + 1);
        EXPECT_GE(heading_h - 7, S(8)) << "the arrows' box";
        // The week rows down to the calendar's bottom border: no band below the last one.
        int x = 0, y = 0, w = 0, days_h = 0;
        gdk_window_get_geometry(parts.days, &x, &y, &w, &days_h, nullptr);
        EXPECT_EQ(y + days_h, a.height - cal.Widget()->style->ythickness);
        if (h < cal.DesignedSpacing()) {
            cal.SetSpacing(h + 1, v);
            EXPECT_GT(cal.NaturalSize().width, a.width)
                << "a column spacing of " << h + 1 << " fits too";
        }
        if (app->ScreenScale().IsDesign() && px < cal.DesignedFontPx()) {
            cal.SetSpacing(0, 0);
            EXPECT_GT(cal.OverflowAt(px + 1), 1.0) << "fits at " << px + 1 << " px too";
        }
        const char* time_locale = std::setlocale(LC_TIME, nullptr);
        // The width told from the texts at a height one above the last measured is at most
        // what GTK asks for there: a height it rules out is never one that fits.
        cal.SetSpacing(0, 0);
        int told = 0;
        for (int at = std::max(px - 3, 4); at <= px + 4; ++at) {
            cal.OverflowAt(at - 1);
            const std::optional<int> least = cal.LeastWidthAt(at);
            cal.OverflowAt(at);
            if (least) {
                ++told;
                EXPECT_LE(*least, cal.NaturalSize().width) << "at " << at << " px";
            }
        }
        std::printf("calendar width told from its texts at %d of 8 heights\n", told);
        if (!(time_locale && std::string(time_locale).starts_with("he_IL"))) {
            EXPECT_GT(told, 0) << "(Hebrew names need a second font: not told)";
        }
        cal.SetSpacing(h, v);
        cal.SetFontPx(px);
        EXPECT_LE(cal.OverflowAt(px), 1.0);
        if (app->Dpi() == 96 && time_locale && std::string(time_locale).starts_with("de_DE")) {
            EXPECT_GE(px, 11); // "Mo" ... "So" leave room for a readable text
        }
        EXPECT_EQ(cal.ArrowsScaled(), !app->ScreenScale().IsDesign());
    }

    // Self-sizing texts stay left of the next control on their row.
    void check_rooms(ui::TForm& form) {
        for (auto& c : form.Controls()) {
            if (!c->Row().auto_size)
                continue;
            GtkAllocation a = c->Widget()->allocation;
            for (auto& o : form.Controls()) {
                GtkAllocation b = o->Widget()->allocation;
                const bool same_row = b.y < a.y + a.height && a.y < b.y + b.height;
                if (o != c && o->Visible() && same_row && b.x > a.x) {
                    EXPECT_LE(a.x + a.width, b.x) << c->Name() << " runs into " << o->Name();
                }
            }
        }
    }
};

TEST_F(Layout, MainWindowMatchesItsTable) {
    show_and_activate(*Form1);
    Form1->Label_Start.SetCaption("28.08.2088"); // a wide date text
    Form1->Image_ZW.SetVisible(true);
    Form1->Image_EXP.SetVisible(true);
    pump(100);
    std::printf("screen %d dpi, scale %.3f, font family %s\n", app->Dpi(),
                app->ScreenScale().Factor(), app->Font().Family().c_str());
    check(*Form1, 535, 226);
    check_rooms(*Form1);
    // The tick is scaled with its proportions into its 24 x 22 box.
    GdkPixbuf* tick = gtk_image_get_pixbuf(GTK_IMAGE(Form1->Image_ZW.Widget()));
    EXPECT_EQ(gdk_pixbuf_get_width(tick), S(22));
    EXPECT_EQ(gdk_pixbuf_get_height(tick), S(22));
}

TEST_F(Layout, ExportDialogMatchesItsTable) {
    show_and_activate(*Form1);
    Form_Export->CheckBox_Nummer.SetCaption("lfd. Nr. (1-100) anhängen");
    Form_Export->RadioButton_mit.SetCaption("export261216.ics");
    show_and_activate(*Form_Export);
    pump(100);
    check(*Form_Export, 320, 374);
    check_rooms(*Form_Export);
}

} // namespace

namespace {

// The calendar's arrow windows, left to right: month back, month on, year back, year on.
std::vector<GdkWindow*> calendar_arrows(GtkWidget* cal) {
    std::vector<std::pair<int, GdkWindow*>> found;
    GList* heads = gdk_window_get_children(cal->window);
    for (GList* l = heads; l; l = l->next) {
        GList* kids = gdk_window_get_children(GDK_WINDOW(l->data));
        for (GList* k = kids; k; k = k->next) {
            int x = 0, y = 0;
            gdk_window_get_position(GDK_WINDOW(k->data), &x, &y);
            found.emplace_back(x, GDK_WINDOW(k->data));
        }
        g_list_free(kids);
    }
    g_list_free(heads);
    std::sort(found.begin(), found.end());
    std::vector<GdkWindow*> arrows;
    for (auto& [x, w] : found)
        arrows.push_back(w);
    return arrows;
}

// The box around the pixels of a window (or a part of it) that clearly stand out from its
// background (darker with a light theme, lighter with a dark one).
GdkRectangle ink(GdkWindow* win, GdkRectangle part = {0, 0, -1, -1}) {
    int w = part.width, h = part.height;
    if (w < 0)
        gdk_drawable_get_size(win, &w, &h);
    GdkPixbuf* shot =
        gdk_pixbuf_get_from_drawable(nullptr, win, nullptr, part.x, part.y, 0, 0, w, h);
    const guchar* px = gdk_pixbuf_get_pixels(shot);
    const int stride = gdk_pixbuf_get_rowstride(shot), n = gdk_pixbuf_get_n_channels(shot);
    const auto grey = [&](int x, int y) {
        const guchar* p = px + y * stride + x * n;
        return (p[0] + p[1] + p[2]) / 3;
    };
    const int background = grey(0, 0);
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (std::abs(grey(x, y) - background) > 60) {
                x0 = std::min(x0, x), y0 = std::min(y0, y);
                x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    g_object_unref(shot);
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

} // namespace

// GTK's own parts follow the screen: the result list's scroll bar, the calendar's arrows.
TEST_F(Layout, ScrollBarAndCalendarArrowsScaleWithTheScreen) {
    show_and_activate(*Form1);
    Form1->Memo_Ergebnis.SetText(std::string(30, '\n')); // more lines than the list shows
    pump(100);
    GtkWidget* bar =
        gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(Form1->Memo_Ergebnis.Widget()));
    ASSERT_TRUE(gtk_widget_get_visible(bar));
    GtkWidget* cal = Form1->Calendar1.Widget();
    // GTK's own sizes are known; a theme's engine brings its own metrics and draws its own
    // arrows, of sizes this test does not know.
    const bool gtk_draws = G_OBJECT_TYPE(gtk_widget_get_style(bar)) == GTK_TYPE_STYLE &&
                           G_OBJECT_TYPE(gtk_widget_get_style(cal)) == GTK_TYPE_STYLE;
    std::printf("scroll bar %d px wide, drawn by %s\n", bar->allocation.width,
                G_OBJECT_TYPE_NAME(gtk_widget_get_style(bar)));
    if (gtk_draws) {
        EXPECT_NEAR(bar->allocation.width, S(16), 2);
    }

    const std::vector<GdkWindow*> arrows = calendar_arrows(cal);
    ASSERT_EQ(arrows.size(), 4u);
    int w = 0, h = 0;
    gdk_drawable_get_size(arrows[0], &w, &h);
    EXPECT_EQ(w, S(10)); // GTK's 10 px, hit area included
    const GdkRectangle drawn = ink(arrows[0]);
    std::printf("month arrow: window %d x %d, ink %d x %d\n", w, h, drawn.width, drawn.height);
    if (gtk_draws) {
        // GTK's own arrow at 96 dpi: 4 x 7 px clearly set off from the heading (3 x 5 solid).
        EXPECT_NEAR(drawn.width, S(4), app->ScreenScale().IsDesign() ? 0 : 2);
        EXPECT_NEAR(drawn.height, S(7), app->ScreenScale().IsDesign() ? 0 : 2);
    } else {
        // Drawn all the same, inside its window.
        EXPECT_GE(drawn.width, 2);
        EXPECT_GE(drawn.height, 3);
    }

    // A click on the middle of the month arrow goes a month back.
    Form1->Calendar1.SetDate({2026, 12, 15});
    int ax = 0, ay = 0, cx = 0, cy = 0;
    gdk_window_get_origin(arrows[0], &ax, &ay);
    gdk_window_get_origin(cal->window, &cx, &cy);
    pointer_to(cal, ax - cx + w / 2, ay - cy + h / 2);
    pointer_button(true);
    pointer_button(false);
    EXPECT_EQ(Form1->Calendar1.Date().month, 11u);
    EXPECT_EQ(StartdatumText, "15.11.2026");
}

namespace {

// Where a control's text stands in its window: its left and right end and its baseline.
struct TextPlace {
    int left = 0, right = 0, baseline = 0;
    bool found = false;
};

TextPlace text_place(ui::TControl& c) {
    TextPlace p;
    GtkWidget* w = c.Widget();
    if (GTK_IS_ENTRY(w)) {
        gint x = 0, y = 0;
        gtk_entry_get_layout_offsets(GTK_ENTRY(w), &x, &y);
        PangoLayout* layout = gtk_entry_get_layout(GTK_ENTRY(w));
        PangoRectangle logical;
        pango_layout_get_pixel_extents(layout, nullptr, &logical);
        p = {w->allocation.x + x, w->allocation.x + x + logical.width,
             w->allocation.y + y + pango_layout_get_baseline(layout) / PANGO_SCALE, true};
    } else if (GtkWidget* label = find_label(w)) {
        gint x = 0, y = 0;
        gtk_label_get_layout_offsets(GTK_LABEL(label), &x, &y);
        PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(label));
        PangoRectangle logical;
        pango_layout_get_pixel_extents(layout, nullptr, &logical);
        // A label without a window of its own is placed in its parent's window.
        gint wx = 0, wy = 0;
        if (label->window != gtk_widget_get_toplevel(c.Widget())->window) {
            gdk_window_get_position(label->window, &wx, &wy);
        }
        p = {wx + x + logical.x, wx + x + logical.x + logical.width,
             wy + y + pango_layout_get_baseline(layout) / PANGO_SCALE, true};
    }
    return p;
}

} // namespace

// What the fit chose and where the texts stand, for comparing one resolution with another
// (tests/gui/scales.py): one line per control with text.
TEST_F(Layout, PrintsFitAndPlaces) {
    show_and_activate(*Form1);
    pump(100);
    {
        // The calendar's month arrow as drawn (its height: its width is a few pixels), while
        // no other window covers it.
        const std::vector<GdkWindow*> arrows = calendar_arrows(Form1->Calendar1.Widget());
        if (!arrows.empty())
            std::printf("marks Calendar1-arrow %d\n", ink(arrows[0]).height);
        int w = 0, h = 0;
        if (GdkWindow* heading = calendar_windows(Form1->Calendar1.Widget()).heading)
            gdk_drawable_get_size(heading, &w, &h);
        std::printf("metric Calendar1 heading %d\n", h);
    }
    Form1->Label_Start.SetCaption("28.08.2088");
    show_and_activate(*Form_Export);
    pump(100);
    std::printf("scale %.6f\n", app->ScreenScale().Factor());
    for (ui::TForm* form : {static_cast<ui::TForm*>(Form1), static_cast<ui::TForm*>(Form_Export)})
        for (auto& c : form->Controls()) {
            const TextPlace p = text_place(*c);
            if (!c->FontHeightInUse())
                continue;
            std::printf("fit %s.%s px %d px96 %d x %d y %d w %d h %d text %d %d %d %d\n",
                        form->Name().c_str(), c->Name().c_str(), c->FontHeightInUse(),
                        c->FittedPx96(), c->Widget()->allocation.x, c->Widget()->allocation.y,
                        c->Widget()->allocation.width, c->Widget()->allocation.height, p.found,
                        p.left, p.right, p.baseline);
        }
    // GTK's own metrics that the theme sets, as the widgets have them.
    for (ui::TControl* c : std::initializer_list<ui::TControl*>{&Form1->RadioButton_Tage,
                                                                &Form_Export->CheckBox_Nummer}) {
        gint size = 0;
        gtk_widget_style_get(c->Widget(), "indicator-size", &size, nullptr);
        std::printf("metric %s indicator-size %d\n", c->Name().c_str(), size);
    }
    // The marks as drawn: the part of the button left of its caption.
    for (ui::TControl* c : {&Form_Export->RadioButton_ohne}) {
        GtkWidget* w = c->Widget();
        GtkWidget* caption = gtk_bin_get_child(GTK_BIN(w));
        const GtkAllocation& a = w->allocation;
        const GdkRectangle mark =
            ink(w->window, {a.x, a.y, caption->allocation.x - a.x - S(2), a.height});
        std::printf("marks %s %d\n", c->Name().c_str(), mark.width);
    }
    Form_Export->CheckBox_Nummer.SetChecked(true);
    pump(100);
    {
        GtkWidget* w = Form_Export->CheckBox_Nummer.Widget();
        GtkWidget* caption = gtk_bin_get_child(GTK_BIN(w));
        const GtkAllocation& a = w->allocation;
        const GdkRectangle mark =
            ink(w->window, {a.x, a.y, caption->allocation.x - a.x - S(2), a.height});
        std::printf("marks CheckBox_Nummer %d\n", mark.width);
    }
    Form1->Memo_Ergebnis.SetText(std::string(30, '\n')); // more lines than the list shows
    pump(100);
    GtkWidget* bar =
        gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(Form1->Memo_Ergebnis.Widget()));
    gint slider = 0;
    gtk_widget_style_get(bar, "slider-width", &slider, nullptr);
    std::printf("metric Memo_Ergebnis slider-width %d\n", slider);
    // The result list's text: its inset, its line pitch, and how many lines are whole.
    std::string dates;
    for (int i = 0; i < 12; ++i)
        dates += (i ? "\n" : "") + std::to_string(10 + i) + ".12.2026";
    Form1->Memo_Ergebnis.SetText(dates);
    Form1->Memo_Ergebnis.CaretToStart();
    pump(100);
    GtkTextView* view = Form1->Memo_Ergebnis.View();
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
    GdkRectangle visible, first;
    gtk_text_view_get_visible_rect(view, &visible);
    GtkTextIter it;
    gtk_text_buffer_get_start_iter(buffer, &it);
    gtk_text_view_get_iter_location(view, &it, &first);
    int x = 0, y = 0;
    gtk_text_view_buffer_to_window_coords(view, GTK_TEXT_WINDOW_WIDGET, first.x, first.y, &x, &y);
    const GtkAllocation& box = Form1->Memo_Ergebnis.Widget()->allocation;
    const GtkAllocation& inner = GTK_WIDGET(view)->allocation;
    std::printf("metric Memo_Ergebnis text-inset %d\n", inner.x + x - box.x);
    int whole = 0, pitch = 0, line_y = 0, line_h = 0, last_y = 0;
    for (int line = 0; line < gtk_text_buffer_get_line_count(buffer); ++line) {
        gtk_text_buffer_get_iter_at_line(buffer, &it, line);
        gtk_text_view_get_line_yrange(view, &it, &line_y, &line_h);
        if (line == 1)
            pitch = line_y - last_y;
        last_y = line_y;
        // Whole: the line's glyphs inside what the list shows of it.
        if (line_y + line_h <= visible.y + visible.height)
            ++whole;
    }
    std::printf("metric Memo_Ergebnis line-pitch %d\n", pitch);
    std::printf("lines Memo_Ergebnis %d\n", whole);
    std::printf("metric Memo_Ergebnis scroll-bar-width %d\n", bar->allocation.width);
}

// A row's texts (a label and the fields and buttons beside it) on one baseline: exact under
// GTK's own drawing, within a pixel where a theme's borders and paddings leave less room.
TEST_F(Layout, RowTextsOnOneBaseline) {
    show_and_activate(*Form1);
    show_and_activate(*Form_Export);
    pump(100);
    int rows = 0;
    for (ui::TForm* form : {static_cast<ui::TForm*>(Form1), static_cast<ui::TForm*>(Form_Export)})
        for (auto& lead : form->Controls()) {
            const ui::ControlRow& a = lead->Row();
            if (a.kind != ui::Kind::Label || !lead->Visible())
                continue;
            std::vector<ui::TControl*> row{lead.get()};
            for (auto& c : form->Controls()) {
                const ui::ControlRow& b = c->Row();
                const bool beside = b.top < a.top + a.height && a.top < b.top + b.height;
                if (beside && c->Visible() &&
                    (b.kind == ui::Kind::Edit || b.kind == ui::Kind::RadioButton ||
                     b.kind == ui::Kind::CheckBox))
                    row.push_back(c.get());
            }
            if (row.size() < 2)
                continue;
            ++rows;
            const bool gtk_draws =
                G_OBJECT_TYPE(gtk_widget_get_style(row.back()->Widget())) == GTK_TYPE_STYLE;
            const int lead_line = text_place(*lead).baseline;
            for (ui::TControl* c : row) {
                const int line = text_place(*c).baseline;
                std::printf("baseline %s.%s %d (%s %d)\n", form->Name().c_str(), c->Name().c_str(),
                            line, lead->Name().c_str(), lead_line);
                EXPECT_NEAR(line, lead_line, gtk_draws ? 0 : 1)
                    << form->Name() << "." << c->Name() << " beside " << lead->Name();
            }
        }
    EXPECT_GE(rows, 2); // "alle" [N] "Tage", "Anzahl" [N]
}

namespace {

// Every label inside w (a button's caption, a check box's, a label itself).
void all_labels(GtkWidget* w, std::vector<GtkWidget*>& out) {
    if (GTK_IS_LABEL(w)) {
        out.push_back(w);
        return;
    }
    if (!GTK_IS_CONTAINER(w))
        return;
    GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
    for (GList* l = kids; l; l = l->next)
        all_labels(GTK_WIDGET(l->data), out);
    g_list_free(kids);
}

// How far a label's ink leaves the room GTK draws it in: its allocation, within every
// ancestor's up to the control's (an expose is cut to them). 0: whole.
int ink_outside(GtkWidget* label, GtkWidget* control) {
    gint x = 0, y = 0;
    gtk_label_get_layout_offsets(GTK_LABEL(label), &x, &y);
    PangoRectangle ink;
    pango_layout_get_pixel_extents(gtk_label_get_layout(GTK_LABEL(label)), &ink, nullptr);
    if (ink.width <= 0 || ink.height <= 0)
        return 0;
    // Pango's pixel ink extents round outward: a pixel at each edge may hold no ink.
    const int left = x + ink.x + 1, top = y + ink.y + 1, right = x + ink.x + ink.width - 1,
              bottom = y + ink.y + ink.height - 1;
    int worst = 0;
    for (GtkWidget* w = label;; w = gtk_widget_get_parent(w)) {
        const GtkAllocation& a = w->allocation;
        worst = std::max(
            {worst, a.x - left, a.y - top, right - (a.x + a.width), bottom - (a.y + a.height)});
        if (w == control || !gtk_widget_get_parent(w))
            break;
    }
    return worst;
}

} // namespace

// No caption's ink leaves the room it is drawn in, whatever the theme's borders: a cut
// descender or a lost i-dot is a text no longer whole.
TEST_F(Layout, EveryCaptionsInkInsideItsRoom) {
    show_and_activate(*Form1);
    Form1->Label_Start.SetCaption("28.08.2088");
    show_and_activate(*Form_Export);
    pump(100);
    for (ui::TForm* form : {static_cast<ui::TForm*>(Form1), static_cast<ui::TForm*>(Form_Export)})
        for (auto& c : form->Controls()) {
            std::vector<GtkWidget*> labels;
            all_labels(c->Widget(), labels);
            for (GtkWidget* label : labels) {
                const int out = ink_outside(label, c->Widget());
                std::printf("ink %s.%s \"%s\" %d px outside\n", form->Name().c_str(),
                            c->Name().c_str(), gtk_label_get_text(GTK_LABEL(label)), out);
                EXPECT_LE(out, 0) << form->Name() << "." << c->Name() << " \""
                                  << gtk_label_get_text(GTK_LABEL(label)) << "\"";
            }
        }
}
