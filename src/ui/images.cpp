// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/images.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <tuple>

namespace ui {

// The pixbuf and any GError are both taken into owned pointers before the check, so the error is
// freed whether this throws or returns; with no GError set, the message reads "unknown error".
Pixbuf load_pixbuf(const std::string& resource) {
    GError* raw = nullptr;
    Pixbuf p(gdk_pixbuf_new_from_resource(resource.c_str(), &raw));
    const GErrorPtr err(raw);
    if (!p)
        throw std::runtime_error("picture " + resource + ": " +
                                 (err ? err->message : "unknown error"));
    return p;
}

GdkPixbuf* load_picture(const std::string& resource, int box_width, int box_height) {
    // The cache is keyed by resource and box size and lasts for the whole run, and callers only
    // borrow the pointer. operator[] inserts an empty slot first, so a load that throws leaves it
    // empty and the next call tries again.
    static std::map<std::tuple<std::string, int, int>, Pixbuf> made;
    Pixbuf& p = made[{resource, box_width, box_height}];
    if (p)
        return p.get();
    Pixbuf src = load_pixbuf(resource);
    const int w = gdk_pixbuf_get_width(src.get()), h = gdk_pixbuf_get_height(src.get());
    // The smaller of the two box-to-picture ratios fits both sides with proportions kept: a
    // 200x100 picture in a 50x50 box gives min(0.25, 0.5) = 0.25, so 50x25.
    const double f =
        std::min(static_cast<double>(box_width) / w, static_cast<double>(box_height) / h);
    // Each side is at least one pixel, so a very thin picture never rounds to a zero width or
    // height.
    const int sw = std::max(1, static_cast<int>(std::lround(w * f)));
    const int sh = std::max(1, static_cast<int>(std::lround(h * f)));
    // When rounding lands back on the source size, the loaded pixbuf is kept as it is rather than
    // rescaled.
    p = sw == w && sh == h
            ? std::move(src)
            : Pixbuf(gdk_pixbuf_scale_simple(src.get(), sw, sh, GDK_INTERP_BILINEAR));
    return p.get();
}

namespace {

// An icon size is registered with GTK under a name per pixel size; later calls find it by that
// name instead of registering it again.
GtkIconSize glyph_size(int px) {
    const std::string name = "turnolia-glyph-" + std::to_string(px);
    GtkIconSize s = gtk_icon_size_from_name(name.c_str());
    return s != GTK_ICON_SIZE_INVALID ? s : gtk_icon_size_register(name.c_str(), px, px);
}

// One source per state, none wildcarded, so GTK draws each half exactly as drawn instead of
// deriving its own greyed or highlighted look.
void add_sources(GtkIconSet* set, GdkPixbuf* pix, bool insensitive) {
    // These are the looks an enabled button can take; the disabled look is added on its own.
    const GtkStateType states[] = {GTK_STATE_NORMAL, GTK_STATE_ACTIVE, GTK_STATE_PRELIGHT,
                                   GTK_STATE_SELECTED};
    auto add = [&](GtkStateType st) {
        const GOwned<GtkIconSource, gtk_icon_source_free> src(gtk_icon_source_new());
        gtk_icon_source_set_pixbuf(src.get(), pix);
        gtk_icon_source_set_state_wildcarded(src.get(), FALSE);
        gtk_icon_source_set_state(src.get(), st);
        gtk_icon_set_add_source(set, src.get());
    };
    if (insensitive)
        add(GTK_STATE_INSENSITIVE);
    else
        for (auto st : states)
            add(st);
}

} // namespace

GtkWidget* make_glyph(const ControlRow& row, const Scaling& scale) {
    // The icon is 16 design pixels at the given scale. For an OK-kind button the stock icon is
    // used and any Glyph key is not read.
    const int px = scale.Px(16);
    if (row.button_kind == ButtonKind::OK)
        return gtk_image_new_from_stock(GTK_STOCK_OK, glyph_size(px));
    // With neither a kind nor a glyph, the button gets no image and the caller gets null.
    if (row.glyph.empty())
        return nullptr;
    Pixbuf raw = load_pixbuf(row.glyph);
    // The olive background of the glyph is its transparent colour.
    Pixbuf all(gdk_pixbuf_add_alpha(raw.get(), TRUE, 128, 128, 0));
    // The strip is split into NumGlyphs equal cells, so 32 px wide with NumGlyphs=2 gives two 16
    // px cells; integer division drops any remainder.
    const int n = row.num_glyphs;
    const int cell = gdk_pixbuf_get_width(all.get()) / n, h = gdk_pixbuf_get_height(all.get());
    const GOwned<GtkIconSet, gtk_icon_set_unref> set(gtk_icon_set_new());
    // Only the first two cells are used: the first is the enabled look and the second is the
    // disabled one. A one-cell strip is added again below as its own disabled look.
    for (int i = 0; i < std::min(n, 2); ++i) {
        Pixbuf half(gdk_pixbuf_new_subpixbuf(all.get(), i * cell, 0, cell, h));
        // Nearest-neighbour scaling keeps drawn pixels sharp; when the scaled width equals the
        // cell's, the cut cell is used unscaled.
        const int sw = scale.Px(cell), sh = scale.Px(h);
        if (sw != cell)
            half.reset(gdk_pixbuf_scale_simple(half.get(), sw, sh, GDK_INTERP_NEAREST));
        add_sources(set.get(), half.get(), i == 1);
        if (n == 1)
            add_sources(set.get(), half.get(), true);
    }
    return gtk_image_new_from_icon_set(set.get(), glyph_size(px));
}

GdkRectangle painted_ink(int w, int h, const GdkColor& background,
                         const std::function<void(GdkDrawable*)>& paint) {
    // The offscreen pixmap takes the root window's depth (-1) and is filled with the background
    // before paint draws on it.
    GObjectPtr<GdkPixmap> picture(gdk_pixmap_new(gdk_get_default_root_window(), w, h, -1));
    cairo_t* cr = gdk_cairo_create(picture.get());
    gdk_cairo_set_source_color(cr, &background);
    cairo_paint(cr);
    cairo_destroy(cr);
    paint(picture.get());
    // The pixels are read back from the pixmap so each can be compared with the background.
    Pixbuf shot(gdk_pixbuf_get_from_drawable(nullptr, picture.get(), gdk_colormap_get_system(), 0,
                                             0, 0, 0, w, h));
    const guchar* px = gdk_pixbuf_get_pixels(shot.get());
    const int stride = gdk_pixbuf_get_rowstride(shot.get()),
              n = gdk_pixbuf_get_n_channels(shot.get());
    // GdkColor channels are 16-bit, and shifting by 8 brings them to the pixbuf's 8-bit samples.
    const int bg[3] = {background.red >> 8, background.green >> 8, background.blue >> 8};
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const guchar* p = px + y * stride + x * n;
            // A pixel is ink when its three channel differences from the background sum to more
            // than 60; anything closer counts as background.
            if (std::abs(p[0] - bg[0]) + std::abs(p[1] - bg[1]) + std::abs(p[2] - bg[2]) > 60) {
                x0 = std::min(x0, x), y0 = std::min(y0, y);
                x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
        }
    // No ink at all gives an empty rectangle at the origin.
    if (x1 < 0)
        return {0, 0, 0, 0};
    // The bounds are inclusive, hence the +1: ink in columns 3 to 7 gives x 3 and width 5.
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

} // namespace ui
