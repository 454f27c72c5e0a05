// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/fonts.hpp"

#include "ui/glib_ptr.hpp"

#include <cmath>

namespace ui {
namespace {

// The pixel height a font was loaded at (0 for none).
double pixel_height(PangoFont* font) {
    // A null font gives 0, which BaselineAt turns into a ratio of 1 and which scaled_width in
    // fit.cpp turns into a width of 0.
    if (!font)
        return 0;
    // Described with an absolute size, the size is the one the font was actually loaded at, in
    // Pango units, whatever unit the description named.
    GOwned<PangoFontDescription, pango_font_description_free> loaded(
        pango_font_describe_with_absolute_size(font));
    return pango_font_description_get_size(loaded.get()) / static_cast<double>(PANGO_SCALE);
}

} // namespace

DesktopFont::~DesktopFont() {
    if (measuring_)
        g_object_unref(measuring_);
}

void DesktopFont::Read(GtkSettings* settings, double resolution, int fallback_px) {
    gchar* raw_font_name = nullptr;
    g_object_get(settings, "gtk-font-name", &raw_font_name, nullptr);
    const GCharPtr owned_font_name(raw_font_name);
    // An unset setting falls back to the same name the member defaults hold.
    const std::string font_name = raw_font_name ? raw_font_name : "Sans 10";
    GOwned<PangoFontDescription, pango_font_description_free> fd(
        pango_font_description_from_string(font_name.c_str()));
    if (const char* fam = pango_font_description_get_family(fd.get()))
        family_ = fam;
    const double size =
        pango_font_description_get_size(fd.get()) / static_cast<double>(PANGO_SCALE);
    // A point is 1/72 inch, so 10 pt at 96 dpi is 13.33 px, and lround makes it 13.
    const double px =
        pango_font_description_get_size_is_absolute(fd.get()) ? size : size * resolution / 72.0;
    // A name with no size, or size 0, gives 0 here, and the caller's fallback is used.
    px_ = px > 0 ? static_cast<int>(std::lround(px)) : fallback_px;
    // An absolute size is taken back to 96 dpi (20 px at 192 dpi gives 10), or kept as is when the
    // resolution is unknown; a point size converts at 96 dpi directly.
    const double px96 = pango_font_description_get_size_is_absolute(fd.get())
                            ? size / (resolution > 0 ? resolution / 96.0 : 1.0)
                            : size * 96.0 / 72.0;
    px96_ = px96 > 0 ? static_cast<int>(std::lround(px96)) : 13;
    // The whole name is kept, style included, so that MeasuringFont rebuilds every description
    // from it.
    name_ = font_name;
}

PangoContext* DesktopFont::Measuring() {
    if (!measuring_) {
        // As GTK makes a widget's context (screen, font options, language), so that the fonts
        // are the ones the windows load; only the glyph positions stay unrounded.
        measuring_ = gdk_pango_context_get();
        pango_context_set_language(measuring_, gtk_get_default_language());
        pango_context_set_base_dir(measuring_, PANGO_DIRECTION_LTR);
        // Unrounded advances scale in proportion to the height; scaled_width does the rounding to
        // whole pixels afterwards.
        pango_context_set_round_glyph_positions(measuring_, FALSE);
    }
    return measuring_;
}

// The caller owns the returned description. A px of 0 keeps the name's own size.
PangoFontDescription* DesktopFont::MeasuringFont(bool bold, int px) const {
    PangoFontDescription* fd = pango_font_description_from_string(name_.c_str());
    if (bold)
        pango_font_description_set_weight(fd, PANGO_WEIGHT_BOLD);
    if (px > 0)
        pango_font_description_set_absolute_size(fd, px * PANGO_SCALE);
    return fd;
}

int DesktopFont::BaselineAt(int px) {
    double& per_px = ascent_per_px_;
    // Measured once, at the name's own height: baseline over loaded height, both in Pango units. A
    // ratio of 0.93 at 12 px gives lround(11.16) = 11.
    if (per_px == 0) {
        GOwned<PangoFontDescription, pango_font_description_free> fd(MeasuringFont(false));
        GOwned<PangoLayout, g_object_unref> layout(pango_layout_new(Measuring()));
        pango_layout_set_font_description(layout.get(), fd.get());
        pango_layout_set_text(layout.get(), "x", -1);
        GOwned<PangoFont, g_object_unref> font(pango_context_load_font(Measuring(), fd.get()));
        const double ref = pixel_height(font.get()) * PANGO_SCALE;
        per_px = ref > 0 ? pango_layout_get_baseline(layout.get()) / ref : 1;
    }
    return static_cast<int>(std::lround(per_px * px));
}

// The requested height is loaded first; m.px records the height actually loaded, which
// scaled_width divides by.
fit::TextMetrics DesktopFont::MeasureText(GtkLabel* label, bool bold, int px) {
    GOwned<PangoFontDescription, pango_font_description_free> fd(MeasuringFont(bold, px));
    PangoContext* context = Measuring();
    fit::TextMetrics m;
    GOwned<PangoFont, g_object_unref> font(pango_context_load_font(context, fd.get()));
    if (!font)
        return m;
    m.px = pixel_height(font.get());
    GOwned<PangoLayout, g_object_unref> layout(pango_layout_new(context));
    pango_layout_set_font_description(layout.get(), fd.get());
    // Only the label's text and attributes are copied. The font is the description set above, not
    // the label's.
    PangoLayout* shown = gtk_label_get_layout(label);
    pango_layout_set_text(layout.get(), pango_layout_get_text(shown), -1);
    pango_layout_set_attributes(layout.get(), pango_layout_get_attributes(shown));
    PangoRectangle ink, logical;
    pango_layout_get_extents(layout.get(), &ink, &logical);
    m.line = logical.height / static_cast<double>(PANGO_SCALE);
    m.ink = ink.height / static_cast<double>(PANGO_SCALE);
    PangoLayoutIter* it = pango_layout_get_iter(layout.get());
    // Runs are walked across all lines. Between lines the iterator yields no run, which is
    // skipped.
    do {
        if (PangoLayoutRun* run = pango_layout_iter_get_run_readonly(it))
            for (int i = 0; i < run->glyphs->num_glyphs; ++i)
                m.advances.push_back(run->glyphs->glyphs[i].geometry.width);
    } while (pango_layout_iter_next_run(it));
    pango_layout_iter_free(it);
    return m;
}

fit::TextMetrics DesktopFont::ShapeText(const std::string& text) {
    GOwned<PangoFontDescription, pango_font_description_free> fd(MeasuringFont(false));
    PangoContext* context = Measuring();
    // The description stays on the shared context. MeasureText's layouts set their own
    // description, so they are unaffected.
    pango_context_set_font_description(context, fd.get());
    fit::TextMetrics m;
    GList* items =
        pango_itemize(context, text.c_str(), 0, static_cast<int>(text.size()), nullptr, nullptr);
    // Two or more items (a font change or a direction change) leave advances empty and px at 0.
    if (items && !items->next) {
        auto* item = static_cast<PangoItem*>(items->data);
        m.px = pixel_height(item->analysis.font);
        PangoGlyphString* glyphs = pango_glyph_string_new();
        // Only the item's range is shaped, with the whole text passed as context for the shaper.
        pango_shape_with_flags(text.c_str() + item->offset, item->length, text.c_str(),
                               static_cast<int>(text.size()), &item->analysis, glyphs,
                               PANGO_SHAPE_NONE);
        for (int i = 0; i < glyphs->num_glyphs; ++i)
            m.advances.push_back(glyphs->glyphs[i].geometry.width);
        pango_glyph_string_free(glyphs);
    }
    g_list_free_full(items, reinterpret_cast<GDestroyNotify>(pango_item_free));
    return m;
}

} // namespace ui
