// SPDX-License-Identifier: GPL-3.0-or-later
// How well the icon stands out on a black and on a white panel. Loads the icon file through
// GdkPixbuf at SIZE px (as launchers do), lays it over each background and measures, across
// each part of the drawing, the contrast ratio (relative luminance, (L1 + 0.05) / (L2 + 0.05))
// between the background and the pixel there that differs most from it: the sheet's outline on
// its four sides and a binding ring's top. Inside the sheet it measures the stem of the "1"
// against the sheet around it. Prints one line per part and background; fails when a figure is
// below MIN (3 unless given).
//   icon_contrast FILE SIZE [MIN]
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

// A stretch of the drawing in its own 48 x 48 units: from (x0, y0) to (x1, y1), along a row or
// a column, covering a stroke and 1 unit either side (the light edge around it, if any).
struct Cut {
    const char* name;
    double x0, y0, x1, y1;
    int inside; // 1: measured against the sheet around it, not the background
};

static const struct Cut cuts[] = {
    {"outline, left", 5, 27, 9, 27, 0}, {"outline, right", 39, 27, 43, 27, 0},
    {"outline, top", 24, 9, 24, 13, 0}, {"outline, bottom", 20, 41, 20, 45, 0},
    {"ring, top", 16.5, 2, 16.5, 6, 0}, {"the 1 on the sheet", 26, 31, 33, 31, 1},
};

static double linear(double c) {
    return c <= 0.04045 ? c / 12.92 : pow((c + 0.055) / 1.055, 2.4);
}

static double luminance(const double rgb[3]) {
    return 0.2126 * linear(rgb[0]) + 0.7152 * linear(rgb[1]) + 0.0722 * linear(rgb[2]);
}

static double ratio(double a, double b) {
    return a > b ? (a + 0.05) / (b + 0.05) : (b + 0.05) / (a + 0.05);
}

// The luminance of pixel (x, y) laid over a grey background bg (0 black, 1 white).
static double over(const GdkPixbuf* p, int x, int y, double bg) {
    const int n = gdk_pixbuf_get_n_channels(p);
    const guchar* px = gdk_pixbuf_read_pixels(p) + y * gdk_pixbuf_get_rowstride(p) + x * n;
    const double a = gdk_pixbuf_get_has_alpha(p) ? px[3] / 255.0 : 1.0;
    double rgb[3];
    for (int i = 0; i < 3; ++i)
        rgb[i] = a * px[i] / 255.0 + (1 - a) * bg;
    return luminance(rgb);
}

static double measure(const GdkPixbuf* p, const struct Cut* c, double bg) {
    const int size = gdk_pixbuf_get_width(p);
    const double k = size / 48.0;
    const int vertical = c->x0 == c->x1;
    const int fixed = (int)floor((vertical ? c->x0 : c->y0) * k);
    const int from = (int)floor((vertical ? c->y0 : c->x0) * k);
    const int to = (int)ceil((vertical ? c->y1 : c->x1) * k) - 1;
    const double background = luminance((const double[3]){bg, bg, bg});
    double lo = 1, hi = 0, best = 1;
    for (int i = from; i <= to && i < size; ++i) {
        const double l = vertical ? over(p, fixed, i, bg) : over(p, i, fixed, bg);
        lo = fmin(lo, l);
        hi = fmax(hi, l);
        best = fmax(best, ratio(l, background));
    }
    return c->inside ? ratio(lo, hi) : best;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: icon_contrast FILE SIZE [MIN]\n");
        return 2;
    }
    const int size = atoi(argv[2]);
    const double min = argc > 3 ? atof(argv[3]) : 3.0;
    GError* error = NULL;
    GdkPixbuf* p = gdk_pixbuf_new_from_file_at_size(argv[1], size, size, &error);
    if (!p) {
        fprintf(stderr, "FAIL: %s: %s\n", argv[1], error->message);
        return 1;
    }
    if (gdk_pixbuf_get_width(p) != size || gdk_pixbuf_get_height(p) != size) {
        fprintf(stderr, "FAIL: %s came out %d x %d, not %d x %d\n", argv[1],
                gdk_pixbuf_get_width(p), gdk_pixbuf_get_height(p), size, size);
        return 1;
    }
    int failed = 0;
    for (size_t i = 0; i < sizeof cuts / sizeof cuts[0]; ++i) {
        const double on_black = measure(p, &cuts[i], 0), on_white = measure(p, &cuts[i], 1);
        const int low = on_black < min || on_white < min;
        printf("%s%s at %d px: %s %.2f:1 on black, %.2f:1 on white\n", low ? "FAIL: " : "", argv[1],
               size, cuts[i].name, on_black, on_white);
        failed |= low;
    }
    g_object_unref(p);
    return failed;
}
