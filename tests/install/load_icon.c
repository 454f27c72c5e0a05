// SPDX-License-Identifier: GPL-3.0-or-later
// Loads an icon file the way launchers and icon lookups do, through GdkPixbuf's type detection,
// at each size given; fails when the file is not recognised, comes out at another size or is
// blank.
//   load_icon FILE SIZE...
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <stdio.h>
#include <stdlib.h>

static int blank(const GdkPixbuf* p) {
    if (!gdk_pixbuf_get_has_alpha(p))
        return 0;
    const int w = gdk_pixbuf_get_width(p), h = gdk_pixbuf_get_height(p);
    const int stride = gdk_pixbuf_get_rowstride(p), n = gdk_pixbuf_get_n_channels(p);
    const guchar* px = gdk_pixbuf_read_pixels(p);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (px[y * stride + x * n + n - 1] != 0)
                return 0;
    return 1;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: load_icon FILE SIZE...\n");
        return 2;
    }
    int failed = 0;
    for (int i = 2; i < argc; ++i) {
        const int size = atoi(argv[i]);
        GError* error = NULL;
        GdkPixbuf* p = gdk_pixbuf_new_from_file_at_size(argv[1], size, size, &error);
        if (!p) {
            fprintf(stderr, "FAIL: %s at %d px: %s\n", argv[1], size, error->message);
            g_error_free(error);
            failed = 1;
            continue;
        }
        const int w = gdk_pixbuf_get_width(p), h = gdk_pixbuf_get_height(p);
        if (w != size || h != size) {
            fprintf(stderr, "FAIL: %s at %d px came out %d x %d\n", argv[1], size, w, h);
            failed = 1;
        } else if (blank(p)) {
            fprintf(stderr, "FAIL: %s at %d px is blank\n", argv[1], size);
            failed = 1;
        }
        g_object_unref(p);
    }
    return failed;
}
