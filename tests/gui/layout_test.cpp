// SPDX-License-Identifier: GPL-3.0-or-later
// Every control at its designed place and size, scaled with the screen, and every text whole.
// Run at 96 and at 192 dpi.
#include "harness.hpp"

#include "ui/kinds.hpp"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <cstdio>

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
            if (const int px = c->FontHeightInUse(); px > 0 && px < c->DesignedFontPx()) {
                // The largest height that fits: one pixel more would not.
                EXPECT_GT(c->OverflowAt(px + 1), 1.0) << "fits at " << px + 1 << " px too";
                EXPECT_LE(c->OverflowAt(px), 1.0);
            }
            if (r.kind == ui::Kind::Edit || r.kind == ui::Kind::Memo) {
                EXPECT_EQ(c->FontHeightInUse(), S(r.font.height_px)); // typed text is never shrunk
            }
            std::printf("%-22s %-13s font %2d px (designed %s)\n", (form.Name() + "." + r.name).c_str(),
                        std::string(ui::kind_info(r.kind).name).c_str(), c->FontHeightInUse(),
                        r.font.window_default ? "default" : std::to_string(S(r.font.height_px)).c_str());
        }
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

// The font height in use of every control of both windows, once both have been shown.
std::map<std::string, int> fitted_heights() {
    show_and_activate(*Form1);
    show_and_activate(*Form_Export);
    std::map<std::string, int> heights;
    for (ui::TForm* form : {static_cast<ui::TForm*>(Form1), static_cast<ui::TForm*>(Form_Export)})
        for (auto& c : form->Controls())
            heights[form->Name() + "." + c->Name()] = c->FontHeightInUse();
    Form_Export->Hide();
    return heights;
}

TEST_F(Layout, CachedHeightsAreTheMeasuredOnes) {
    const std::map<std::string, int> measured = fitted_heights();
    RestartProgram(); // the first run wrote what it measured
    const std::string path = app->FitHeights().Path();
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(fitted_heights(), measured);

    // The cache is what the second run went by: a height planted in it is used.
    std::map<std::string, int> planted = app->FitHeights().Entries();
    ASSERT_FALSE(planted.empty());
    const std::string key = planted.begin()->first;
    planted.begin()->second = 3;
    const std::string environment = app->FitHeights().Environment();
    std::ofstream(path, std::ios::trunc) << ui::FitCache::Serialize(environment, planted);
    RestartProgram();
    EXPECT_NE(fitted_heights(), measured);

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
