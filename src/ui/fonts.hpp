// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop's default font (GTK's gtk-font-name), which the controls' fonts are made from: its
// family and pixel height, read once at start, and texts measured in it for the fit.
#include "ui/fit.hpp"

#include <gtk/gtk.h>

#include <string>

namespace ui {

class DesktopFont {
  public:
    DesktopFont() = default;
    ~DesktopFont();
    DesktopFont(const DesktopFont&) = delete;
    DesktopFont& operator=(const DesktopFont&) = delete;

    // Reads the setting at the screen's resolution (dots per inch, 0 or less when unknown);
    // fallback_px is the height where the setting gives none.
    void Read(GtkSettings* settings, double resolution, int fallback_px);

    const std::string& Family() const { return family_; }
    // Its pixel height at this screen, and at the design's 96 dpi.
    int Px() const { return px_; }
    int Px96() const { return px96_; }
    // A label's text (with its attributes) as shaped in this font, normal or bold, with
    // unrounded glyph positions: its width at any height follows from it. Shaped at the font's
    // own height (loaded for the windows anyway), or at a pixel height on this screen: the one
    // a bold text is likely to be shown at, so that measuring costs no font of its own.
    fit::TextMetrics MeasureText(GtkLabel* label, bool bold, int px = 0);
    // A plain text in the normal weight at the font's own height, its advances alone: shaped
    // only, so no glyph is loaded for it. Empty advances where it is more than one run (two
    // fonts, or two directions).
    fit::TextMetrics ShapeText(const std::string& text);
    // Where a line's baseline stands below its top, in pixels at a pixel height (so a shrunk
    // text can keep the baseline its designed height would have). A family's weights share
    // their line's metrics: measured in the normal weight, which the windows load anyway.
    int BaselineAt(int px);

  private:
    PangoContext* Measuring();
    PangoFontDescription* MeasuringFont(bool bold, int px = 0) const;

    std::string family_ = "Sans";
    int px_ = 13;
    int px96_ = 13;
    std::string name_ = "Sans 10";
    PangoContext* measuring_ = nullptr; // made at the first measurement
    double ascent_per_px_ = 0;          // 0 until measured
};

} // namespace ui
