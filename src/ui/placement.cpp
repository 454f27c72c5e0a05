// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/placement.hpp"

#include <algorithm>
#include <vector>

namespace ui {

// min pulls the start back so the span ends inside the area; max then keeps it from starting
// before the area. With designed 900, length 300 and area 0..1024, min(900, 724) gives 724. With
// length 1200, min gives -176 and max gives 0.
int fit_into(int designed, int length, int area_start, int area_length) {
    return std::max(area_start, std::min(designed, area_start + area_length - length));
}

double scale_into(double screen_scale, int width, int height, const GdkRectangle& area) {
    // A scale of 1 or below, or a size of zero or less, returns the screen's scale unchanged.
    if (screen_scale <= 1.0 || width <= 0 || height <= 0)
        return screen_scale;
    // For example, at scale 2 a window of 800x600 in an area of 1366x720 fits at min(1.71, 1.2),
    // which is 1.2. A result below 1 is raised to 1.
    const double fitting = std::min(static_cast<double>(area.width) / width,
                                    static_cast<double>(area.height) / height);
    return std::clamp(fitting, 1.0, screen_scale);
}

namespace {

// A property of the root window as 32-bit values (GDK hands them over as longs); empty when
// it is not set.
std::vector<long> root_cardinals(GdkScreen* screen, const char* name) {
    GdkAtom type = GDK_NONE;
    gint format = 0, length = 0;
    guchar* data = nullptr;
    std::vector<long> values;
    if (gdk_property_get(gdk_screen_get_root_window(screen), gdk_atom_intern(name, FALSE),
                         gdk_atom_intern("CARDINAL", FALSE), 0, G_MAXLONG, FALSE, &type, &format,
                         &length, &data) &&
        format == 32) {
        const auto* longs = reinterpret_cast<const long*>(data);
        // length is in bytes, so it is divided by the size of a long to count the values.
        values.assign(longs, longs + length / static_cast<gint>(sizeof(long)));
    }
    g_free(data);
    return values;
}

} // namespace

GdkRectangle work_area(GdkScreen* screen, int x, int y) {
    GdkRectangle monitor;
    gdk_screen_get_monitor_geometry(screen, gdk_screen_get_monitor_at_point(screen, x, y),
                                    &monitor);
    // One rectangle per desktop, over all monitors: the current desktop's, within this monitor.
    const std::vector<long> areas = root_cardinals(screen, "_NET_WORKAREA");
    const std::vector<long> current = root_cardinals(screen, "_NET_CURRENT_DESKTOP");
    // Without the property, desktop 0 is taken.
    const std::size_t desktop = current.empty() ? 0 : static_cast<std::size_t>(current.front());
    // Four values per desktop: x, y, width, height. A list too short for the current desktop falls
    // back to the monitor.
    if (areas.size() >= 4 * (desktop + 1)) {
        const long* a = &areas[4 * desktop];
        const GdkRectangle area{static_cast<int>(a[0]), static_cast<int>(a[1]),
                                static_cast<int>(a[2]), static_cast<int>(a[3])};
        GdkRectangle both;
        // A work area that does not overlap this monitor also falls back to the whole monitor.
        if (gdk_rectangle_intersect(&monitor, &area, &both))
            return both;
    }
    return monitor;
}

GdkPoint placed_on(GdkScreen* screen, const GdkRectangle& designed) {
    // The work area is the one at the window's designed top left corner.
    const GdkRectangle area = work_area(screen, designed.x, designed.y);
    return {fit_into(designed.x, designed.width, area.x, area.width),
            fit_into(designed.y, designed.height, area.y, area.height)};
}

} // namespace ui
