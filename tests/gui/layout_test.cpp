// SPDX-License-Identifier: GPL-3.0-or-later
// Every control at its designed place and size, scaled with the screen, and every text whole.
// Run at 96 and at 192 dpi.
#include "harness.hpp"

#include "ui/kinds.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <clocale>
#include <cstdio>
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

class Layout : public ProgramTest {
protected:
    int S(int v) const { return static_cast<int>(std::lround(v * app->Scale())); }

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
            if (const int px = c->FontHeightInUse();
                px > 0 && px < c->DesignedFontPx() && r.fit_group.empty()) {
                // The largest height that fits: one pixel more would not.
                EXPECT_GT(c->OverflowAt(px + 1), 1.0) << "fits at " << px + 1 << " px too";
                EXPECT_LE(c->OverflowAt(px), 1.0);
            }
            if (auto* cal = dynamic_cast<ui::TCalendar*>(c.get()))
                check_calendar(*cal);
            if (r.kind == ui::Kind::Edit || r.kind == ui::Kind::Memo) {
                EXPECT_EQ(c->FontHeightInUse(), S(r.font.height_px)); // typed text is never shrunk
            }
            std::printf("%-22s %-13s font %2d px (designed %s)%s%s\n",
                        (form.Name() + "." + r.name).c_str(),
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
            if (px >= members.front()->DesignedFontPx())
                continue;
            bool one_more_fits = true;
            for (ui::TControl* m : members)
                one_more_fits = one_more_fits && m->OverflowAt(px + 1) <= 1.0;
            for (ui::TControl* m : members)
                EXPECT_LE(m->OverflowAt(px), 1.0) << m->Name();
            EXPECT_FALSE(one_more_fits) << "all fit at " << px + 1 << " px too";
        }
    }

    // The largest text with the rows at their tightest, then the most room that text leaves.
    void check_calendar(ui::TCalendar& cal) {
        const int px = cal.FontHeightInUse(), spacing = cal.Spacing();
        std::printf("calendar: %d px at spacing %d of %d, arrows %s\n", px, spacing,
                    cal.DesignedSpacing(), cal.ArrowsScaled() ? "scaled" : "GTK's");
        if (px < cal.DesignedFontPx()) {
            cal.SetSpacing(0);
            EXPECT_GT(cal.OverflowAt(px + 1), 1.0) << "fits at " << px + 1 << " px too";
        }
        if (spacing < cal.DesignedSpacing()) {
            cal.SetSpacing(spacing + 1);
            EXPECT_GT(cal.OverflowAt(px), 1.0) << "fits with spacing " << spacing + 1 << " too";
        }
        cal.SetSpacing(spacing);
        EXPECT_LE(cal.OverflowAt(px), 1.0);
        const char* time_locale = std::setlocale(LC_TIME, nullptr);
        if (app->Dpi() == 96 && time_locale && std::string(time_locale).starts_with("de_DE")) {
            EXPECT_GE(px, 11); // "Mo" ... "So" leave room for a readable text
        }
        EXPECT_EQ(cal.ArrowsScaled(), app->Scale() != 1.0);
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
    std::printf("screen %d dpi, scale %.3f, font family %s\n", app->Dpi(), app->Scale(),
                app->FontFamily().c_str());
    check(*Form1, 535, 226);
    check_rooms(*Form1);
    // The tick is scaled with its proportions into its 24 x 22 box.
    GdkPixbuf* tick = gtk_image_get_pixbuf(GTK_IMAGE(Form1->Image_ZW.Widget()));
    EXPECT_EQ(gdk_pixbuf_get_width(tick), S(22));
    EXPECT_EQ(gdk_pixbuf_get_height(tick), S(22));
}

// The font height in use of every control of both windows.
std::map<std::string, int> heights() {
    std::map<std::string, int> out;
    for (ui::TForm* form : {static_cast<ui::TForm*>(Form1), static_cast<ui::TForm*>(Form_Export)})
        for (auto& c : form->Controls())
            out[form->Name() + "." + c->Name()] = c->FontHeightInUse();
    return out;
}

// ... once both have been shown and the loop was idle.
std::map<std::string, int> fitted_heights() {
    show_and_activate(*Form1);
    show_and_activate(*Form_Export);
    pump(50);
    Form_Export->Hide();
    return heights();
}

TEST_F(Layout, CachedHeightsAreTheMeasuredOnes) {
    const std::map<std::string, int> measured = fitted_heights();
    RestartProgram(); // the first run wrote what it measured
    const std::string path = app->FitHeights().Path();
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(fitted_heights(), measured);

    // The cache is what a start goes by, but only until the loop is first idle: planted heights
    // (a speck, and one pixel less than fits) are measured then and corrected, in the file too.
    const std::map<std::string, int> good = app->FitHeights().Entries();
    ASSERT_FALSE(good.empty());
    const std::string key = good.begin()->first;
    for (int planted_px : {1, 3}) {
        std::map<std::string, int> planted = good;
        for (auto& [k, px] : planted)
            if (!k.ends_with(" spacing"))
                px = planted_px == 1 ? 1 : std::max(1, px - 1);
        const std::string environment = app->FitHeights().Environment();
        std::ofstream(path, std::ios::trunc) << ui::FitCache::Serialize(environment, planted);
        RestartProgram();
        Form1->FitTexts(); // as its first showing does
        EXPECT_NE(heights(), measured);
        EXPECT_EQ(fitted_heights(), measured);
        RestartProgram(); // the first run wrote what it corrected, or dropped what it could not
        for (const auto& [k, px] : app->FitHeights().Entries())
            if (const auto it = good.find(k); it != good.end()) {
                EXPECT_EQ(px, it->second) << k;
            }
    }

    // A damaged file, and a cache that cannot be written, give the measured heights.
    std::ofstream(path, std::ios::trunc) << "turnolia fit heights 1\nenvironment x\n" << key
                                         << "\t3\n";
    RestartProgram();
    EXPECT_EQ(fitted_heights(), measured);
    const std::string dir = std::filesystem::path(path).parent_path();
    std::filesystem::remove_all(dir);
    std::ofstream(dir) << "a file where the cache's directory would be";
    RestartProgram();
    EXPECT_EQ(fitted_heights(), measured);
    RestartProgram();
    EXPECT_EQ(fitted_heights(), measured);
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

// The box around the pixels of a window that clearly stand out from its background (darker
// with a light theme, lighter with a dark one).
GdkRectangle ink(GdkWindow* win) {
    int w = 0, h = 0;
    gdk_drawable_get_size(win, &w, &h);
    GdkPixbuf* shot = gdk_pixbuf_get_from_drawable(nullptr, win, nullptr, 0, 0, 0, 0, w, h);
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
        EXPECT_NEAR(drawn.width, S(4), app->Scale() == 1.0 ? 0 : 2);
        EXPECT_NEAR(drawn.height, S(7), app->Scale() == 1.0 ? 0 : 2);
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
