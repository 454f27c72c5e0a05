// SPDX-License-Identifier: GPL-3.0-or-later
// Where the windows appear: at their designed place (350, 250) wherever they fit there, else
// moved in just far enough that every control is on the screen, within the work area that a
// window manager announces. A window too large for that area at the screen's scale is shown at
// the largest scale at which it fits. Run on small screens (800 x 600 at 120 dpi, 1366 x 768 at
// 192 dpi: the windows move) and on large ones (nothing moves); TURNOLIA_SCREEN says which.
#include "harness.hpp"

#include <gdk/gdkx.h>

#include <cmath>
#include <cstdlib>
#include <string>

using namespace harness;

namespace {

constexpr int designed_x = 350, designed_y = 250;

GdkRectangle screen_rect() {
    GdkScreen* s = gdk_screen_get_default();
    return {0, 0, gdk_screen_get_width(s), gdk_screen_get_height(s)};
}

// The window's client area on the screen.
GdkRectangle window_rect(ui::TForm& form) {
    GtkWidget* w = GTK_WIDGET(form.Window());
    GdkRectangle r{0, 0, w->allocation.width, w->allocation.height};
    gdk_window_get_origin(w->window, &r.x, &r.y);
    return r;
}

bool inside(const GdkRectangle& r, const GdkRectangle& area) {
    return r.x >= area.x && r.y >= area.y && r.x + r.width <= area.x + area.width &&
           r.y + r.height <= area.y + area.height;
}

std::string text(const GdkRectangle& r) {
    return std::to_string(r.width) + "x" + std::to_string(r.height) + "+" + std::to_string(r.x) +
           "+" + std::to_string(r.y);
}

// Both windows shown; each at the designed place on each axis where it fits there, else at the
// area's far edge; each control within the area. True when a window moved.
// `screen`: the screen's scale.
bool check_both(const GdkRectangle& area, double screen) {
    bool moved = false;
    for (ui::TForm* form : {static_cast<ui::TForm*>(Form1), static_cast<ui::TForm*>(Form_Export)}) {
        show_and_activate(*form);
        const GdkRectangle r = window_rect(*form);
        SCOPED_TRACE(form->Name() + " at " + text(r) + " in " + text(area));
        const auto expected = [](int designed, int size, int start, int length) {
            return designed + size <= start + length ? designed : start + length - size;
        };
        EXPECT_EQ(r.x, expected(designed_x, r.width, area.x, area.width));
        EXPECT_EQ(r.y, expected(designed_y, r.height, area.y, area.height));
        EXPECT_TRUE(inside(r, area));
        // The screen's scale, or a smaller one only where the window would not fit at it, and
        // then as large as fits: it fills the area on one axis.
        const ui::FormRow& f = form->Design();
        const bool fits = std::lround(f.client_width * screen) <= area.width &&
                          std::lround(f.client_height * screen) <= area.height;
        if (fits) {
            EXPECT_EQ(form->WindowScale().Factor(), screen);
        } else {
            EXPECT_LT(form->WindowScale().Factor(), screen);
            EXPECT_TRUE(r.width >= area.width - 1 || r.height >= area.height - 1);
        }
        moved = moved || r.x != designed_x || r.y != designed_y;
        for (auto& c : form->Controls()) {
            if (!c->Visible())
                continue;
            const GtkAllocation& a = c->Widget()->allocation;
            const GdkRectangle on_screen{r.x + a.x, r.y + a.y, a.width, a.height};
            EXPECT_TRUE(inside(on_screen, area)) << c->Name() << " at " << text(on_screen);
        }
        printf("%-12s %s\n", form->Name().c_str(), text(r).c_str());
    }
    return moved;
}

bool small_screen() {
    const char* s = std::getenv("TURNOLIA_SCREEN");
    return s && std::string(s) == "small";
}

void set_root_cardinals(const char* name, const std::vector<long>& values) {
    GdkWindow* root = gdk_get_default_root_window();
    if (values.empty()) {
        gdk_property_delete(root, gdk_atom_intern(name, FALSE));
    } else {
        gdk_property_change(root, gdk_atom_intern(name, FALSE), gdk_atom_intern("CARDINAL", FALSE),
                            32, GDK_PROP_MODE_REPLACE,
                            reinterpret_cast<const guchar*>(values.data()),
                            static_cast<int>(values.size()));
    }
    gdk_flush();
}

class Placement : public ProgramTest {
  protected:
    void TearDown() override {
        set_root_cardinals("_NET_WORKAREA", {});
        set_root_cardinals("_NET_CURRENT_DESKTOP", {});
        ProgramTest::TearDown();
    }
};

TEST_F(Placement, EveryControlOnTheScreen) {
    EXPECT_EQ(check_both(screen_rect(), app->ScreenScale().Factor()), small_screen());
}

TEST_F(Placement, WithinTheWorkAreaOfTheCurrentDesktop) {
    // Panels 40 px high at the top and the bottom on the second desktop, the current one; the
    // first desktop's area would leave them nothing.
    const GdkRectangle s = screen_rect();
    const GdkRectangle area{0, 40, s.width, s.height - 80};
    set_root_cardinals("_NET_WORKAREA", {0, 0, 10, 10, area.x, area.y, area.width, area.height});
    set_root_cardinals("_NET_CURRENT_DESKTOP", {1});
    RestartProgram();
    EXPECT_EQ(check_both(area, app->ScreenScale().Factor()), small_screen());
}

TEST_F(Placement, AboveAPanelAtTheBottom) {
    // A 48-px panel along the bottom edge, as a desktop's task bar leaves the screen.
    const GdkRectangle s = screen_rect();
    const GdkRectangle area{0, 0, s.width, s.height - 48};
    set_root_cardinals("_NET_WORKAREA", {area.x, area.y, area.width, area.height});
    RestartProgram();
    EXPECT_EQ(check_both(area, app->ScreenScale().Factor()), small_screen());
}

} // namespace
