// SPDX-License-Identifier: GPL-3.0-or-later
/* A GTK module that ends the process the moment its window is ready for typing: the first
 * toplevel has been mapped and drawn, and the keyboard focus is in the field named by
 * BENCH_READY_FOCUS (default "Edit_Intervall"), a GtkEntry. Loaded with GTK's own option
 *   program --gtk-module=/path/to/libbench_ready.so
 * so the program under test carries no hook of its own.
 *
 * Environment:
 *   BENCH_READY_FD     descriptor that gets the line "ready <CLOCK_MONOTONIC ns>" (default 2)
 *   BENCH_READY_FOCUS  name of the entry that must hold the focus
 *   BENCH_READY_ACTIVATE=0  do not give the first mapped toplevel the X input focus. Without a
 *                      window manager nothing else would: the module then acts as the user's
 *                      click on the window. With a window manager running, set it to 0.
 *   BENCH_READY_DUMP=1 also print each toplevel's widget tree (type, name, size, font) at ready,
 *                      so that the floor program can be checked against the real windows.
 *   BENCH_READY_LINGER_MS=N  end N ms after ready instead of at once, so that what the program
 *                      does once it is up (writing its caches, building hidden windows) happens,
 *                      as in a user's run; a dump is then made at the end.
 *   BENCH_READY_SHOT=PATH  at the end, also write the pixels of each mapped toplevel to
 *                      PATH.NAME (the line "WIDTH HEIGHT", then rows of RGB bytes).
 *   BENCH_READY_DESCRIBE=PATH  write the description of the windows the floor is built from
 *                      (describe.c) to PATH: as the first window is mapped and at the end.
 */
#include "describe.h"

#include <gtk/gtk.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static const char* focus_name = "Edit_Intervall";
static int out_fd = 2;
static gboolean activate = TRUE;
static gboolean dump = FALSE;
static const char* describe_path = NULL;
static const char* shot_path = NULL;
static guint linger_ms = 0;
static gboolean activated = FALSE;
static gboolean mapped = FALSE;
static gboolean pending = FALSE;
static GQuark exposed_quark;

static GtkWidget* toplevel_of(GdkWindow* w) {
    gpointer data = NULL;
    if (!w)
        return NULL;
    gdk_window_get_user_data(w, &data);
    if (!data || !GTK_IS_WIDGET(data))
        return NULL;
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(data));
    return GTK_IS_WINDOW(top) ? top : NULL;
}

static GtkWidget* ready_window(void) {
    GtkWidget* found = NULL;
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l && !found; l = l->next) {
        GtkWindow* win = GTK_WINDOW(l->data);
        if (!gtk_widget_get_mapped(GTK_WIDGET(win)) ||
            !g_object_get_qdata(G_OBJECT(win), exposed_quark) || !gtk_window_is_active(win))
            continue;
        GtkWidget* focus = gtk_window_get_focus(win);
        if (focus && GTK_IS_ENTRY(focus) && gtk_widget_has_focus(focus) &&
            strcmp(gtk_widget_get_name(focus), focus_name) == 0)
            found = GTK_WIDGET(win);
    }
    g_list_free(tops);
    return found;
}

static void dump_widget(GtkWidget* w, int depth) {
    GString* line = g_string_new(NULL);
    gtk_widget_ensure_style(w); /* a hidden window's style is resolved only when needed */
    const PangoFontDescription* fd = w->style ? w->style->font_desc : NULL;
    g_string_append_printf(line, "%*s%s \"%s\" at %d,%d %dx%d%s", depth * 2, "",
                           G_OBJECT_TYPE_NAME(w), gtk_widget_get_name(w), w->allocation.x,
                           w->allocation.y, w->allocation.width, w->allocation.height,
                           gtk_widget_get_visible(w) ? "" : " hidden");
    if (fd) {
        const char* family = pango_font_description_get_family(fd);
        g_string_append_printf(line, " font %s %.2f%s%s", family ? family : "-",
                               pango_font_description_get_size(fd) / (double)PANGO_SCALE,
                               pango_font_description_get_size_is_absolute(fd) ? "px" : "pt",
                               pango_font_description_get_weight(fd) >= PANGO_WEIGHT_BOLD ? " bold"
                                                                                          : "");
    }
    if (GTK_IS_LABEL(w))
        g_string_append_printf(line, " text \"%s\"", gtk_label_get_label(GTK_LABEL(w)));
    g_string_append_c(line, '\n');
    if (write(out_fd, line->str, line->len) < 0) {
        /* nothing to be done about a closed pipe */
    }
    g_string_free(line, TRUE);
    if (GTK_IS_CONTAINER(w)) {
        GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
        for (GList* l = kids; l; l = l->next)
            dump_widget(GTK_WIDGET(l->data), depth + 1);
        g_list_free(kids);
    }
}

static gint by_name(gconstpointer a, gconstpointer b) {
    return g_strcmp0(gtk_widget_get_name(GTK_WIDGET(a)), gtk_widget_get_name(GTK_WIDGET(b)));
}

static void dump_toplevels(void) {
    /* In the order of their names: GTK makes its own (the tooltip's) whenever it first needs it. */
    GList* tops = g_list_sort(gtk_window_list_toplevels(), by_name);
    for (GList* l = tops; l; l = l->next)
        if (GTK_IS_WINDOW(l->data) && !gtk_window_get_transient_for(GTK_WINDOW(l->data)) &&
            gtk_widget_get_parent(GTK_WIDGET(l->data)) == NULL)
            dump_widget(GTK_WIDGET(l->data), 0);
    g_list_free(tops);
}

static void shoot(void) {
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l; l = l->next) {
        GtkWidget* w = GTK_WIDGET(l->data);
        if (!gtk_widget_get_mapped(w) || !w->window)
            continue;
        gint width = 0, height = 0;
        gdk_drawable_get_size(w->window, &width, &height);
        GdkPixbuf* p =
            gdk_pixbuf_get_from_drawable(NULL, w->window, NULL, 0, 0, 0, 0, width, height);
        gchar* path = g_strdup_printf("%s.%s", shot_path, gtk_widget_get_name(w));
        FILE* f = fopen(path, "wb");
        if (f && p) {
            fprintf(f, "%d %d\n", width, height);
            const int n = gdk_pixbuf_get_n_channels(p), stride = gdk_pixbuf_get_rowstride(p);
            const guint8* px = gdk_pixbuf_get_pixels(p);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    fwrite(px + (size_t)y * stride + (size_t)x * n, 1, 3, f);
        }
        if (f)
            fclose(f);
        if (p)
            g_object_unref(p);
        g_free(path);
    }
    g_list_free(tops);
}

static gboolean end_now(gpointer unused) {
    (void)unused;
    if (shot_path) {
        gdk_display_sync(gdk_display_get_default());
        shoot();
    }
    if (dump)
        dump_toplevels();
    if (describe_path)
        describe_windows(describe_path, "up");
    _exit(0);
}

static gboolean finish(gpointer unused) {
    (void)unused;
    pending = FALSE;
    /* Redraws run before idles of this priority; the sync waits until the server has them. */
    gdk_display_sync(gdk_display_get_default());
    if (!ready_window())
        return FALSE;
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    char line[64];
    const int len = snprintf(line, sizeof line, "ready %lld\n",
                             (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec);
    if (write(out_fd, line, (size_t)len) < 0) {
        /* the driver is gone; end anyway */
    }
    if (linger_ms == 0)
        return end_now(NULL);
    g_timeout_add(linger_ms, end_now, NULL);
    return FALSE;
}

static void on_event(GdkEvent* ev, gpointer unused) {
    (void)unused;
    gtk_main_do_event(ev);
    GtkWidget* top = NULL;
    switch (ev->type) {
    case GDK_MAP:
        top = toplevel_of(ev->any.window);
        if (!mapped && top && ev->any.window == top->window) {
            mapped = TRUE;
            if (describe_path)
                describe_windows(describe_path, "shown");
        }
        if (activate && !activated && top && ev->any.window == top->window) {
            activated = TRUE;
            gdk_window_focus(top->window, GDK_CURRENT_TIME);
        }
        break;
    case GDK_EXPOSE:
        if ((top = toplevel_of(ev->any.window)))
            g_object_set_qdata(G_OBJECT(top), exposed_quark, GINT_TO_POINTER(1));
        break;
    default:
        break;
    }
    if (!pending && ready_window()) {
        pending = TRUE;
        g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, finish, NULL, NULL);
    }
}

G_MODULE_EXPORT void gtk_module_init(gint* argc, gchar*** argv) {
    (void)argc;
    (void)argv;
    const char* s;
    if ((s = getenv("BENCH_READY_FOCUS")) && *s)
        focus_name = s;
    if ((s = getenv("BENCH_READY_FD")) && *s)
        out_fd = atoi(s);
    if ((s = getenv("BENCH_READY_ACTIVATE")))
        activate = strcmp(s, "0") != 0;
    if ((s = getenv("BENCH_READY_LINGER_MS")) && *s)
        linger_ms = (guint)atoi(s);
    if ((s = getenv("BENCH_READY_SHOT")) && *s)
        shot_path = s;
    if ((s = getenv("BENCH_READY_DESCRIBE")) && *s)
        describe_path = s;
    if ((s = getenv("BENCH_READY_DUMP")))
        dump = strcmp(s, "1") == 0;
    exposed_quark = g_quark_from_static_string("bench-ready-exposed");
    /* GTK has set its own handler before it loads modules; this one runs it first. */
    gdk_event_handler_set(on_event, NULL, NULL);
}
