// SPDX-License-Identifier: GPL-3.0-or-later
/* The floor of the start-up benchmark: the program's windows built again on the plain GTK 2 C
 * API from a description of the program's own widget trees (written by the benchmark's GTK
 * module, describe.c, in a run of the program on the same screen with the same fonts): the same
 * widgets at the same places with the same sizes, fonts, texts, pictures and style values, and
 * nothing decided here. What the program spends beyond this is the cost of its own window
 * layer: its layouts, its fit, its handlers. So a change of the program's look needs no change
 * here.
 *
 *   floor DESCRIPTION                   shows the windows
 *   floor --reference RAW DESCRIPTION   writes DESCRIPTION from the module's RAW one: the style
 *                                       values its own widgets differ in become rc rules
 *
 * Like the program, it shows the windows as they were first mapped; at their first activation
 * it makes them what they are once the program is up (today's date, say, and the focus), and
 * windows the program builds after that it builds then too, when the loop is idle.
 */
#include "calendar_private.h"
#include "style_values.h"

#include <gtk/gtk.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* ---- the description */

typedef struct {
    // The three numbers from the front of a w line; parent is -1 for a window.
    int index, parent, internal;
    const char* type;
    char** fields; /* "key=value", the value escaped */
    // Points into the text that was read, which is never freed, so it stays valid. It is NULL when
    // the node has no s line.
    const char* style;
    // NULL until create makes the widget or find_internal finds it. It stays NULL for an internal
    // child that is not found.
    GtkWidget* widget;
} Node;

typedef struct {
    GPtrArray* nodes; /* of Node, in the order the module wrote them */
    // Set by windows_known. Up-phase nodes from this index on are built by build_later after the
    // first activation.
    int windows_at;   /* nodes before this index were built at start */
} Phase;

// When the description has one phase only, shown is a copy of up and shares its node array.
// windows_known detects that case by comparing the pointers.
static Phase shown, up;
// Whole lines, pointing into the read text with their tab restored. The module numbers pixbufs 0,
// 1, 2, ... in the order it writes them, over both phases, so the array position is the id.
static GPtrArray* pixbuf_lines; /* the "pixbuf" lines, by id */
static GHashTable* pixbufs;     /* id -> GdkPixbuf, decoded when first needed */
// The rc rules written by --reference; they are parsed before any widget is made.
static GString* rc_text;
// Cleared at each phase line, so the default icons of the last phase are the ones used.
static GPtrArray* icon_ids;
static GPtrArray* raw_lines; /* all lines, for --reference (NULL: not kept) */

// Requires an '=' right after the key, so a key that only begins with the wanted one does not
// match. The value is returned still escaped.
static const char* field(const Node* n, const char* key) {
    const size_t len = strlen(key);
    for (char** f = n->fields; *f; ++f)
        if (!strncmp(*f, key, len) && (*f)[len] == '=')
            return *f + len + 1;
    return NULL;
}

static const char* description_dir;

static void free_pixels(guchar* pixels, gpointer unused) {
    (void)unused;
    g_free(pixels);
}

// Decodes a picture on first use and caches it. An id outside the pixbuf lines returns NULL. The
// line splits into at most six parts: tag, id, width, height, alpha, file. For example, 16x16 with
// alpha must give 16 * 16 * 4 = 1024 bytes, and the rowstride is w * n because the module wrote
// packed rows.
static GdkPixbuf* pixbuf(int id) {
    GdkPixbuf* p = g_hash_table_lookup(pixbufs, GINT_TO_POINTER(id));
    if (p || id < 0 || (guint)id >= pixbuf_lines->len)
        return p;
    char** f = g_strsplit(g_ptr_array_index(pixbuf_lines, id), "\t", 6);
    const int w = atoi(f[2]), h = atoi(f[3]), alpha = atoi(f[4]), n = alpha ? 4 : 3;
    gchar* file = g_build_filename(description_dir, f[5], NULL);
    gchar* px = NULL;
    gsize len = 0;
    // A file of any other length does not hold the picture described, and the floor stops.
    if (!g_file_get_contents(file, &px, &len, NULL) || len != (gsize)w * h * n) {
        fprintf(stderr, "floor: %s: not the picture the description names\n", file);
        exit(1);
    }
    // The pixbuf takes over the file's buffer, and free_pixels releases it with the pixbuf.
    p = gdk_pixbuf_new_from_data((guint8*)px, GDK_COLORSPACE_RGB, alpha, 8, w, h, w * n,
                                 free_pixels, NULL);
    g_free(file);
    g_strfreev(f);
    g_hash_table_insert(pixbufs, GINT_TO_POINTER(id), p);
    return p;
}

// Splits the text in place. Nodes, pixbuf lines and styles keep pointers into it rather than
// copies.
static void read_description(const char* path) {
    gchar* text = NULL;
    GError* err = NULL;
    if (!g_file_get_contents(path, &text, NULL, &err)) {
        fprintf(stderr, "floor: %s\n", err->message);
        exit(1);
    }
    description_dir = g_path_get_dirname(path);
    pixbuf_lines = g_ptr_array_new();
    pixbufs = g_hash_table_new(NULL, NULL);
    rc_text = g_string_new(NULL);
    icon_ids = g_ptr_array_new();
    shown.nodes = g_ptr_array_new();
    up.nodes = g_ptr_array_new();
    // Lines that come before any phase line count toward the shown phase.
    Phase* phase = &shown;
    for (char *line = text, *next; line && *line; line = next) {
        next = strchr(line, '\n');
        if (next)
            *next++ = '\0';
        // The raw line is copied before the tab is cut, so --reference can write it out unchanged.
        if (raw_lines)
            g_ptr_array_add(raw_lines, g_strdup(line));
        char* tab = strchr(line, '\t');
        if (!tab)
            continue;
        *tab = '\0';
        char* rest = tab + 1;
        if (!strcmp(line, "phase")) {
            // Any phase name other than "shown" counts as the up phase.
            phase = !strcmp(rest, "shown") ? &shown : &up;
            g_ptr_array_set_size(icon_ids, 0);
        } else if (!strcmp(line, "pixbuf")) {
            // The cut tab is put back because the pixbuf line is later split as a whole, tag
            // included.
            rest[-1] = '\t';
            g_ptr_array_add(pixbuf_lines, line);
        } else if (!strcmp(line, "iconsize")) {
            char** f = g_strsplit(rest, "\t", 3);
            // Only unknown names are registered, so GTK's built-in sizes keep their own
            // dimensions.
            if (gtk_icon_size_from_name(f[0]) == GTK_ICON_SIZE_INVALID)
                gtk_icon_size_register(f[0], atoi(f[1]), atoi(f[2]));
            g_strfreev(f);
        } else if (!strcmp(line, "icon")) {
            g_ptr_array_add(icon_ids, GINT_TO_POINTER(atoi(rest)));
        } else if (!strcmp(line, "direction")) {
            // The default direction is set before any widget is built, as it was in the program
            // when it made its windows.
            gtk_widget_set_default_direction((GtkTextDirection)atoi(rest));
        } else if (!strcmp(line, "rc")) {
            gchar* rc = g_strcompress(rest);
            g_string_append(rc_text, rc);
            g_free(rc);
        } else if (!strcmp(line, "w")) {
            Node* n = g_new0(Node, 1);
            // At most five parts: index, parent, internal, type and the remaining fields. The
            // remaining fields are then split at every tab; a node with no fields gets an empty,
            // NULL-terminated array.
            char** f = g_strsplit(rest, "\t", 5);
            n->index = atoi(f[0]);
            n->parent = atoi(f[1]);
            n->internal = atoi(f[2]);
            n->type = g_strdup(f[3]);
            n->fields = g_strsplit(f[4] ? f[4] : "", "\t", -1);
            g_strfreev(f);
            g_ptr_array_add(phase->nodes, n);
        } else if (!strcmp(line, "s")) {
            char* t = strchr(rest, '\t');
            const int i = atoi(rest);
            // The index points into the current phase's array. That works because the module
            // writes each s line right after its w line, in index order.
            if (t && i >= 0 && (guint)i < phase->nodes->len)
                ((Node*)g_ptr_array_index(phase->nodes, i))->style = t + 1;
        }
    }
    if (!shown.nodes->len) { /* a description of one phase: it holds from the start */
        g_ptr_array_free(shown.nodes, TRUE);
        shown = up;
    }
}

// Returns NULL outside the array, so a parent of -1 or an unknown reference simply means no node.
static Node* node(const Phase* p, int index) {
    return index >= 0 && (guint)index < p->nodes->len ? g_ptr_array_index(p->nodes, index) : NULL;
}

/* ---- building a widget from its fields */

/* The kinds of widget a description may hold: GType registers a class only when asked. */
static GType kind(const char* name) {
    // g_type_from_name finds a type only after it has been registered. For example, "GtkCalendar"
    // is unknown until gtk_calendar_get_type has run once, which this loop does on a name match.
    static GType (*const known[])(void) = {
        gtk_window_get_type,       gtk_fixed_get_type,
        gtk_label_get_type,        gtk_entry_get_type,
        gtk_button_get_type,       gtk_toggle_button_get_type,
        gtk_check_button_get_type, gtk_radio_button_get_type,
        gtk_alignment_get_type,    gtk_hbox_get_type,
        gtk_vbox_get_type,         gtk_image_get_type,
        gtk_calendar_get_type,     gtk_scrolled_window_get_type,
        gtk_text_view_get_type,    gtk_event_box_get_type,
        gtk_frame_get_type,        gtk_spin_button_get_type,
        gtk_combo_box_get_type,    gtk_hscrollbar_get_type,
        gtk_vscrollbar_get_type,   gtk_hseparator_get_type,
        gtk_vseparator_get_type,   gtk_table_get_type,
    };
    GType t = g_type_from_name(name);
    for (unsigned i = 0; !t && i < G_N_ELEMENTS(known); ++i)
        if (!strcmp(g_type_name(known[i]()), name))
            t = known[i]();
    // A kind not on the list and not yet registered stops the floor, so a new kind of widget in
    // the program must be added here.
    if (!t || !g_type_is_a(t, GTK_TYPE_WIDGET)) {
        fprintf(stderr, "floor: no widget kind %s (bench/floor.c knows the kinds it builds)\n",
                name);
        exit(1);
    }
    return t;
}

// Parses up to n comma-separated numbers; missing numbers and a NULL string give 0. For example,
// "12,5" read into four becomes 12, 5, 0, 0.
static void ints(const char* v, int* out, int n) {
    for (int i = 0; i < n; ++i) {
        out[i] = v ? (int)strtol(v, (char**)&v, 10) : 0;
        if (v && *v == ',')
            ++v;
    }
}

// g_ascii_strtod ignores the locale, matching the dot that %.9g writes in the module.
static void floats(const char* v, float* out, int n) {
    for (int i = 0; i < n; ++i) {
        out[i] = v ? (float)g_ascii_strtod(v, (char**)&v) : 0;
        if (v && *v == ',')
            ++v;
    }
}

static GtkWidget* widget_at(const Phase* p, const char* v) {
    const Node* n = v ? node(p, atoi(v)) : NULL;
    return n ? n->widget : NULL;
}

// A missing size field means the button size. A name that was not registered from an iconsize line
// gives GTK's invalid size.
static GtkIconSize icon_size(const Node* n) {
    const char* v = field(n, "size");
    return v ? gtk_icon_size_from_name(v) : GTK_ICON_SIZE_BUTTON;
}

// The data is "flags,functions,decorations". Bit 1 of the flags marks functions as set and bit 2
// marks decorations, which is why each is applied only when its bit is present.
static void on_realize(GtkWidget* win, gpointer data) {
    int m[3];
    ints(data, m, 3);
    if (m[0] & 1)
        gdk_window_set_functions(win->window, (GdkWMFunction)m[1]);
    if (m[0] & 2)
        gdk_window_set_decorations(win->window, (GdkWMDecoration)m[2]);
}

/* The calendar's arrows drawn at the width the program gave them (calendar_private.h): over
 * GTK's own small arrow its background, then the arrow in a box of the same proportion. */
static gboolean on_calendar_expose(GtkWidget* w, GdkEventExpose* ev, gpointer unused) {
    (void)unused;
    // This handler is connected only after calendar_private returned non-NULL, so p is not checked
    // here.
    CalendarPrivate* p = calendar_private(GTK_CALENDAR(w));
    // Scales the 8-pixel arrow box by the wider arrow, rounding. For example, a width of 15 gives
    // 15 * 8 / 10 + 0.5 = 12.5, so 12.
    const int box = (int)(p->arrow_width * calendar_arrow_box / (double)calendar_arrow_width + 0.5);
    for (int i = 0; i < 4; ++i) {
        GdkWindow* win = p->arrow_win[i];
        // An expose is for one window only, so only the arrow whose window it names is redrawn.
        if (!win || ev->window != win)
            continue;
        const GtkStateType state = (GtkStateType)p->arrow_state[i];
        cairo_t* cr = gdk_cairo_create(win);
        gdk_cairo_set_source_color(cr, &w->style->bg[state]);
        // The handler is connected after GTK's own, so this paint covers the small arrow GTK has
        // just drawn.
        cairo_paint(cr);
        cairo_destroy(cr);
        int width = 0, height = 0;
        gdk_drawable_get_size(win, &width, &height);
        const gboolean left = i == 0 || i == 2;
        // Left arrows are shifted by three eighths of the box and right arrows by half. For a
        // window 15 wide and a box of 12, that gives x = 7 - 4 = 3 on the left and 7 - 6 = 1 on
        // the right.
        const int x = width / 2 - (left ? box * 3 / calendar_arrow_box : box / 2);
        gtk_paint_arrow(w->style, win, state, GTK_SHADOW_OUT, NULL, w, "calendar",
                        left ? GTK_ARROW_LEFT : GTK_ARROW_RIGHT, TRUE, x, height / 2 - box / 2, box,
                        box);
    }
    // Returning FALSE lets any other expose handlers run too.
    return FALSE;
}

/* The week rows over the calendar's whole height, as the program stretches its days window
 * (GTK 2.24 gives the rows only the height they ask for): after GTK has placed the windows,
 * and before each draw, as a size request sets the rows' height back to GTK's. */
static void on_calendar_placed(GtkWidget* w, gpointer unused) {
    (void)unused;
    CalendarPrivate* p = calendar_private(GTK_CALENDAR(w));
    // Before realize, or without the private data, there is no days window to stretch.
    if (!p || !gtk_widget_get_realized(w) || !p->main_win)
        return;
    gint inner = 0, x = 0, y = 0, width = 0, height = 0;
    gtk_widget_style_get(w, "inner-border", &inner, NULL);
    gdk_window_get_geometry(p->main_win, &x, &y, &width, &height, NULL);
    // The lowest usable row is the allocation's height less the style's y thickness and the inner
    // border. For example, 200 - (2 + 4) = 194.
    const int bottom = w->allocation.height - (w->style->ythickness + inner);
    // The window is stretched only while it still has the height GTK recorded and there is room
    // below it. After a stretch, main_h equals the new height and bottom equals y + height, so a
    // repeat does nothing.
    if (height != (int)p->main_h || bottom <= y + height)
        return;
    // Continuing the example, a days window at y 60 becomes 194 - 60 = 134 high. main_h is updated
    // too, so GTK spreads the rows over the new height.
    p->main_h = (guint)(bottom - y);
    gdk_window_resize(p->main_win, width, bottom - y);
}
static void on_calendar_allocated(GtkWidget* w, GtkAllocation* a, gpointer unused) {
    (void)a;
    on_calendar_placed(w, unused);
}
// Connected before GTK's handler, so each draw first takes main_h from the window's real height,
// undoing the reset a size request makes. Returning FALSE then lets GTK draw.
static gboolean on_calendar_expose_rows(GtkWidget* w, GdkEventExpose* ev, gpointer unused) {
    (void)ev, (void)unused;
    CalendarPrivate* p = calendar_private(GTK_CALENDAR(w));
    if (p && p->main_win && gtk_widget_get_realized(w)) {
        gint width = 0, height = 0;
        gdk_drawable_get_size(p->main_win, &width, &height);
        p->main_h = (guint)height;
    }
    return FALSE;
}

/* Sets one field; cross: the fields that name another widget, set once all are built. */
static void apply(const Phase* p, Node* n, const char* key, const char* raw, gboolean cross) {
    GtkWidget* w = n->widget;
    // The value is unescaped into a copy that is freed at the end, so the stored field stays
    // escaped.
    gchar* v = g_strcompress(raw);
    int i[4];
    float f[4];
    // These keys name other widgets, which may come later in the description, so they wait for the
    // cross pass.
    const gboolean is_cross = !strcmp(key, "mnemonic") || !strcmp(key, "focus") ||
                              !strcmp(key, "default") || !strcmp(key, "focuschain");
    if (cross != is_cross) {
        /* the other pass's */
    } else if (!strcmp(key, "name")) {
        gtk_widget_set_name(w, v);
    } else if (!strcmp(key, "visible")) {
        // Windows are not shown here. main shows them only once all their kids and cross fields
        // are set.
        if (!GTK_IS_WINDOW(w))
            atoi(v) ? gtk_widget_show(w) : gtk_widget_hide(w);
    } else if (!strcmp(key, "sensitive")) {
        gtk_widget_set_sensitive(w, atoi(v));
    } else if (!strcmp(key, "request")) {
        ints(v, i, 2);
        gtk_widget_set_size_request(w, i[0], i[1]);
    } else if (!strcmp(key, "at")) {
        ints(v, i, 2);
        if (w->parent)
            gtk_fixed_move(GTK_FIXED(w->parent), w, i[0], i[1]);
    } else if (!strcmp(key, "font")) {
        PangoFontDescription* fd = pango_font_description_from_string(v);
        gtk_widget_modify_font(w, fd);
        pango_font_description_free(fd);
    } else if (!strcmp(key, "candefault")) {
        gtk_widget_set_can_default(w, atoi(v));
    } else if (!strcmp(key, "canfocus")) {
        gtk_widget_set_can_focus(w, atoi(v));
    } else if (!strcmp(key, "title")) {
        gtk_window_set_title(GTK_WINDOW(w), v);
    } else if (!strcmp(key, "defsize")) {
        ints(v, i, 2);
        gtk_window_set_default_size(GTK_WINDOW(w), i[0], i[1]);
    } else if (!strcmp(key, "move")) {
        ints(v, i, 2);
        gtk_window_move(GTK_WINDOW(w), i[0], i[1]);
    } else if (!strcmp(key, "skiptaskbar")) {
        gtk_window_set_skip_taskbar_hint(GTK_WINDOW(w), atoi(v));
    } else if (!strcmp(key, "resizable")) {
        gtk_window_set_resizable(GTK_WINDOW(w), atoi(v));
    } else if (!strcmp(key, "motif")) {
        // Motif hints need the GdkWindow, which exists only after realize, so they are applied
        // then. The value is copied because v is freed below.
        g_signal_connect_after(w, "realize", G_CALLBACK(on_realize), g_strdup(v));
    } else if (!strcmp(key, "align")) {
        floats(v, f, 2);
        gtk_misc_set_alignment(GTK_MISC(w), f[0], f[1]);
    } else if (!strcmp(key, "padding")) {
        ints(v, i, 2);
        gtk_misc_set_padding(GTK_MISC(w), i[0], i[1]);
    } else if (!strcmp(key, "label")) {
        gtk_label_set_label(GTK_LABEL(w), v);
    } else if (!strcmp(key, "underline")) {
        gtk_label_set_use_underline(GTK_LABEL(w), atoi(v));
    } else if (!strcmp(key, "justify")) {
        gtk_label_set_justify(GTK_LABEL(w), (GtkJustification)atoi(v));
    } else if (!strcmp(key, "wrap")) {
        gtk_label_set_line_wrap(GTK_LABEL(w), atoi(v));
    } else if (!strcmp(key, "text") && GTK_IS_ENTRY(w)) {
        gtk_entry_set_text(GTK_ENTRY(w), v);
    } else if (!strcmp(key, "text") && GTK_IS_TEXT_VIEW(w)) {
        gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(w)), v, -1);
    } else if (!strcmp(key, "frame")) {
        gtk_entry_set_has_frame(GTK_ENTRY(w), atoi(v));
    } else if (!strcmp(key, "visibility")) {
        gtk_entry_set_visibility(GTK_ENTRY(w), atoi(v));
    } else if (!strcmp(key, "xalign")) {
        gtk_entry_set_alignment(GTK_ENTRY(w), (float)g_ascii_strtod(v, NULL));
    } else if (!strcmp(key, "innerborder")) {
        ints(v, i, 4);
        GtkBorder b = {i[0], i[1], i[2], i[3]};
        gtk_entry_set_inner_border(GTK_ENTRY(w), &b);
    } else if (!strcmp(key, "relief")) {
        gtk_button_set_relief(GTK_BUTTON(w), (GtkReliefStyle)atoi(v));
    } else if (!strcmp(key, "active")) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), atoi(v));
    } else if (!strcmp(key, "indicator")) {
        gtk_toggle_button_set_mode(GTK_TOGGLE_BUTTON(w), atoi(v));
    } else if (!strcmp(key, "inconsistent")) {
        gtk_toggle_button_set_inconsistent(GTK_TOGGLE_BUTTON(w), atoi(v));
    } else if (!strcmp(key, "alignment")) {
        floats(v, f, 4);
        gtk_alignment_set(GTK_ALIGNMENT(w), f[0], f[1], f[2], f[3]);
    } else if (!strcmp(key, "alignpadding")) {
        ints(v, i, 4);
        gtk_alignment_set_padding(GTK_ALIGNMENT(w), i[0], i[1], i[2], i[3]);
    } else if (!strcmp(key, "spacing")) {
        gtk_box_set_spacing(GTK_BOX(w), atoi(v));
    } else if (!strcmp(key, "homogeneous")) {
        gtk_box_set_homogeneous(GTK_BOX(w), atoi(v));
    } else if (!strcmp(key, "policy")) {
        ints(v, i, 2);
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(w), i[0], i[1]);
    } else if (!strcmp(key, "shadow")) {
        gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(w), (GtkShadowType)atoi(v));
    } else if (!strcmp(key, "placement")) {
        gtk_scrolled_window_set_placement(GTK_SCROLLED_WINDOW(w), (GtkCornerType)atoi(v));
    } else if (!strcmp(key, "editable")) {
        gtk_text_view_set_editable(GTK_TEXT_VIEW(w), atoi(v));
    } else if (!strcmp(key, "wrapmode")) {
        gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(w), (GtkWrapMode)atoi(v));
    } else if (!strcmp(key, "margins")) {
        ints(v, i, 2);
        gtk_text_view_set_left_margin(GTK_TEXT_VIEW(w), i[0]);
        gtk_text_view_set_right_margin(GTK_TEXT_VIEW(w), i[1]);
    } else if (!strcmp(key, "indent")) {
        gtk_text_view_set_indent(GTK_TEXT_VIEW(w), atoi(v));
    } else if (!strcmp(key, "pixels")) {
        ints(v, i, 3);
        gtk_text_view_set_pixels_above_lines(GTK_TEXT_VIEW(w), i[0]);
        gtk_text_view_set_pixels_below_lines(GTK_TEXT_VIEW(w), i[1]);
        gtk_text_view_set_pixels_inside_wrap(GTK_TEXT_VIEW(w), i[2]);
    } else if (!strcmp(key, "acceptstab")) {
        gtk_text_view_set_accepts_tab(GTK_TEXT_VIEW(w), atoi(v));
    } else if (!strcmp(key, "cursorvisible")) {
        gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(w), atoi(v));
    } else if (!strcmp(key, "justification")) {
        gtk_text_view_set_justification(GTK_TEXT_VIEW(w), (GtkJustification)atoi(v));
    } else if (!strcmp(key, "date")) {
        ints(v, i, 3);
        GtkCalendar* c = GTK_CALENDAR(w);
        // Moving to day 1 first means the month change starts from a day that every month has. The
        // month is passed on as gtk_calendar_get_date gave it to the module.
        gtk_calendar_select_day(c, 1);
        gtk_calendar_select_month(c, (guint)i[1], (guint)i[0]);
        gtk_calendar_select_day(c, (guint)i[2]);
    } else if (!strcmp(key, "calendaroptions")) {
        gtk_calendar_set_display_options(GTK_CALENDAR(w), (GtkCalendarDisplayOptions)atoi(v));
        // The module writes calendaroptions for every calendar, so every built calendar gets these
        // handlers that stretch its rows.
        g_signal_connect_after(w, "realize", G_CALLBACK(on_calendar_placed), NULL);
        g_signal_connect_after(w, "size-allocate", G_CALLBACK(on_calendar_allocated), NULL);
        g_signal_connect(w, "expose-event", G_CALLBACK(on_calendar_expose_rows), NULL);
    } else if (!strcmp(key, "arrowwidth")) {
        CalendarPrivate* cp = calendar_private(GTK_CALENDAR(w));
        // The width is applied only before realize and only when it differs from GTK's own.
        // queue_resize makes the next size request use it, and the expose handler then draws the
        // larger arrows.
        if (cp && !gtk_widget_get_realized(w) && (guint)atoi(v) != cp->arrow_width) {
            cp->arrow_width = (guint)atoi(v);
            gtk_widget_queue_resize(w);
            g_signal_connect_after(w, "expose-event", G_CALLBACK(on_calendar_expose), NULL);
        }
    } else if (!strcmp(key, "pixbuf")) {
        gtk_image_set_from_pixbuf(GTK_IMAGE(w), pixbuf(atoi(v)));
    } else if (!strcmp(key, "stock")) {
        gtk_image_set_from_stock(GTK_IMAGE(w), v, icon_size(n));
    } else if (!strcmp(key, "iconset")) {
        /* One source per state, none wildcarded: each state as the program's image draws it. */
        int ids[5];
        // Five ids, one per state from normal to insensitive; a -1 leaves that state without a
        // source.
        ints(v, ids, 5);
        GtkIconSet* set = gtk_icon_set_new();
        for (int s = 0; s < 5; ++s) {
            if (ids[s] < 0)
                continue;
            GtkIconSource* src = gtk_icon_source_new();
            gtk_icon_source_set_pixbuf(src, pixbuf(ids[s]));
            // An unwildcarded source serves only its own state, so each state shows the pixels the
            // program's image rendered for it.
            gtk_icon_source_set_state_wildcarded(src, FALSE);
            gtk_icon_source_set_state(src, (GtkStateType)s);
            gtk_icon_set_add_source(set, src);
            // gtk_icon_set_add_source keeps its own copy of the source, so the source is freed
            // here.
            gtk_icon_source_free(src);
        }
        gtk_image_set_from_icon_set(GTK_IMAGE(w), set, icon_size(n));
        // The image holds its own reference to the set, so this one is dropped.
        gtk_icon_set_unref(set);
    } else if (!strcmp(key, "pixelsize")) {
        // Set only when it differs from the image's current value.
        if (atoi(v) != gtk_image_get_pixel_size(GTK_IMAGE(w)))
            gtk_image_set_pixel_size(GTK_IMAGE(w), atoi(v));
    } else if (!strcmp(key, "mnemonic")) {
        gtk_label_set_mnemonic_widget(GTK_LABEL(w), widget_at(p, v));
    } else if (!strcmp(key, "focus")) {
        gtk_window_set_focus(GTK_WINDOW(w), widget_at(p, v));
    } else if (!strcmp(key, "default")) {
        gtk_window_set_default(GTK_WINDOW(w), widget_at(p, v));
    } else if (!strcmp(key, "focuschain")) {
        GList* chain = NULL;
        char** ids = g_strsplit(v, ",", -1);
        // Ids that name no built widget are dropped from the chain.
        for (char** id = ids; *id; ++id)
            if (widget_at(p, *id))
                chain = g_list_append(chain, widget_at(p, *id));
        g_strfreev(ids);
        // The container keeps its own copy of the list, so the list is freed afterwards.
        gtk_container_set_focus_chain(GTK_CONTAINER(w), chain);
        g_list_free(chain);
    }
    g_free(v);
}

static void apply_all(const Phase* p, Node* n, gboolean cross) {
    for (char** f = n->fields; *f; ++f) {
        // The '=' is cut for the call and restored afterwards, so field() and the comparison in
        // on_active still see whole fields.
        char* eq = strchr(*f, '=');
        if (!eq)
            continue;
        *eq = '\0';
        apply(p, n, *f, eq + 1, cross);
        *eq = '=';
    }
}

static void create(const Phase* p, Node* n) {
    // The kind is resolved even for an internal child, so an unknown kind stops the floor either
    // way.
    const GType t = kind(n->type);
    Node* parent = node(p, n->parent);
    if (n->internal) { /* made by its parent: found in the same place of the parent's kids */
        n->widget = NULL;
        return;
    }
    // Parents and group leaders have lower indexes, so they were created first. A radio button
    // that is its own group's first member starts a new group.
    if (g_type_is_a(t, GTK_TYPE_RADIO_BUTTON)) {
        const Node* first = node(p, field(n, "group") ? atoi(field(n, "group")) : -1);
        n->widget = first && first != n && first->widget
                        ? gtk_radio_button_new_from_widget(GTK_RADIO_BUTTON(first->widget))
                        : gtk_radio_button_new(NULL);
    } else if (t == GTK_TYPE_WINDOW) {
        // The window type is given explicitly as toplevel, the only type the module describes.
        n->widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    } else {
        n->widget = g_object_new(t, NULL);
    }
    if (parent && parent->widget) {
        GtkWidget* pw = parent->widget;
        int i[4];
        if (GTK_IS_FIXED(pw)) {
            ints(field(n, "at"), i, 2);
            // The position is needed for the put. It is applied again later as the at field, with
            // the same values.
            gtk_fixed_put(GTK_FIXED(pw), n->widget, i[0], i[1]);
        } else if (GTK_IS_BOX(pw)) {
            // packing is "expand,fill,padding,pack type". A missing field gives zeros, which means
            // packed at the start with no expand, no fill and no padding.
            ints(field(n, "packing"), i, 4);
            (i[3] == GTK_PACK_END ? gtk_box_pack_end : gtk_box_pack_start)(GTK_BOX(pw), n->widget,
                                                                           i[0], i[1], (guint)i[2]);
        } else {
            gtk_container_add(GTK_CONTAINER(pw), n->widget);
        }
    }
    // Only the fields that name no other widget are set here; build sets the cross fields once
    // every node exists.
    apply_all(p, n, FALSE);
}

static void add_kid(GtkWidget* w, gpointer list) {
    *(GList**)list = g_list_append(*(GList**)list, w);
}

/* An internal child is the parent's kid at the place the description has it. */
static void find_internal(const Phase* p, guint from, guint to) {
    for (guint k = from; k < to; ++k) {
        Node* n = g_ptr_array_index(p->nodes, k);
        Node* parent = node(p, n->parent);
        if (!n->internal || !parent || !parent->widget || !GTK_IS_CONTAINER(parent->widget))
            continue;
        int place = 0;
        for (guint j = (guint)n->parent + 1; j < k; ++j)
            if (((Node*)g_ptr_array_index(p->nodes, j))->parent == n->parent)
                ++place;
        GList* kids = NULL;
        gtk_container_forall(GTK_CONTAINER(parent->widget), add_kid, &kids);
        GList* at = g_list_nth(kids, (guint)place);
        if (at && G_OBJECT_TYPE(at->data) == kind(n->type))
            n->widget = at->data;
        g_list_free(kids);
    }
}

/* Builds the windows whose nodes are from..to of the phase. */
static void build(const Phase* p, guint from, guint to) {
    // The order matters. All widgets are created first, then internal children are found, then
    // references to other widgets are set, so any widget a field names already exists.
    for (guint k = from; k < to; ++k)
        create(p, g_ptr_array_index(p->nodes, k));
    find_internal(p, from, to);
    for (guint k = from; k < to; ++k) {
        Node* n = g_ptr_array_index(p->nodes, k);
        // An internal child that was not found has no widget, and its fields are skipped.
        if (n->widget)
            apply_all(p, n, TRUE);
    }
}

/* ---- the first activation, and the windows built after it */

static gboolean build_later(gpointer unused) {
    (void)unused;
    // Returning FALSE removes the idle source, so the later windows are built once.
    build(&up, (guint)up.windows_at, up.nodes->len);
    return FALSE;
}

/* The program's windows once it is up: each field that changed since they were first mapped
 * (a date, a text with its font and alignment, the focus), set again. */
static void on_active(GObject* win, GParamSpec* unused, gpointer unused2) {
    (void)unused;
    (void)unused2;
    // Static, so only the first activation brings the windows to their up state.
    static gboolean done;
    if (done || !gtk_window_is_active(GTK_WINDOW(win)))
        return;
    done = TRUE;
    // Pass 0 applies plain fields and pass 1 the cross fields, the same order that build uses.
    for (int pass = 0; pass < 2; ++pass)
        for (guint k = 0; k < (guint)up.windows_at; ++k) {
            // windows_known checked that the first windows_at nodes have the same types in both
            // phases, so the same index names the same widget.
            Node *now = g_ptr_array_index(up.nodes, k), *then = node(&shown, (int)k);
            if (!then || !then->widget)
                continue;
            // up's nodes take over the built widgets, so widget_at on the up phase finds them for
            // cross fields and for the windows built later.
            now->widget = then->widget;
            for (char** f = now->fields; *f; ++f) {
                char* eq = strchr(*f, '=');
                const char* before = NULL;
                // A widget's place and packing are not applied again.
                if (!eq || !strncmp(*f, "at=", 3) || !strncmp(*f, "packing=", 8))
                    continue;
                *eq = '\0';
                before = field(then, *f);
                // Only fields that are new or changed since the shown phase are applied. For
                // example, an entry whose text was empty then and holds "abc" now gets its text
                // set.
                if (!before || strcmp(before, eq + 1))
                    apply(&up, now, *f, eq + 1, pass == 1);
                *eq = '=';
            }
        }
    // Windows that first appear in the up phase are built from the idle loop at low priority,
    // after the pending work.
    if ((guint)up.windows_at < up.nodes->len)
        g_idle_add_full(G_PRIORITY_LOW, build_later, NULL, NULL);
}

/* The nodes of the windows that were there when the first was mapped, as one count: the same
 * windows have the same nodes in both phases. */
static int windows_known(void) {
    // Both phases share one array when there is a single phase, so every node is known from the
    // start.
    if (shown.nodes == up.nodes)
        return (int)up.nodes->len;
    guint k = 0;
    // The known part is the longest run of matching types at the front. For example, 40 shown
    // nodes whose types match the first 40 of 55 up nodes give 40, and the other 15 are built
    // later. Anything short of all shown nodes stops the floor.
    while (k < shown.nodes->len && k < up.nodes->len &&
           !strcmp(((Node*)g_ptr_array_index(shown.nodes, k))->type,
                   ((Node*)g_ptr_array_index(up.nodes, k))->type))
        ++k;
    if (k != shown.nodes->len) {
        fprintf(stderr, "floor: the program's windows changed their widgets once it was up\n");
        exit(1);
    }
    return (int)k;
}

/* ---- --reference: the style values the floor's own widgets differ in, as rc */

static void number(GtkWidget* w, GPtrArray* order) {
    // The same preorder forall walk as the module's numbering, so order[k] should be the widget of
    // node k.
    g_ptr_array_add(order, w);
    if (GTK_IS_CONTAINER(w)) {
        GList* kids = NULL;
        gtk_container_forall(GTK_CONTAINER(w), add_kid, &kids);
        for (GList* l = kids; l; l = l->next)
            number(GTK_WIDGET(l->data), order);
        g_list_free(kids);
    }
}

/* The "key=value" fields of a style line that are not in the other. */
static GString* differing(const char* program, const char* floor) {
    GString* rc = g_string_new(NULL);
    char** theirs = g_strsplit(program, "\t", -1);
    char** ours = g_strsplit(floor, "\t", -1);
    GHashTable* have = g_hash_table_new(g_str_hash, g_str_equal);
    for (char** f = ours; *f; ++f)
        g_hash_table_add(have, *f);
    for (char** f = theirs; *f; ++f)
        if (**f && !g_hash_table_contains(have, *f)) {
            char* eq = strchr(*f, '=');
            if (eq)
                g_string_append_printf(rc, " %.*s = %s", (int)(eq - *f), *f, eq + 1);
        }
    g_hash_table_destroy(have);
    g_strfreev(theirs);
    g_strfreev(ours);
    return rc;
}

static int reference(const char* raw, const char* out_path) {
    raw_lines = g_ptr_array_new();
    // raw_lines is made before reading, so every line is kept for the copy written below.
    read_description(raw);
    up.windows_at = 0;
    // All of the up phase is built at once, without showing it. Only the widgets' style values are
    // needed here.
    build(&up, 0, up.nodes->len);
    GPtrArray* order = g_ptr_array_new();
    for (guint k = 0; k < up.nodes->len; ++k) {
        Node* n = g_ptr_array_index(up.nodes, k);
        if (n->parent < 0 && n->widget)
            number(n->widget, order);
    }
    // A different count breaks the pairing of order[k] with node k, for example when an internal
    // child was not found.
    if (order->len != up.nodes->len) {
        fprintf(stderr, "floor: built %u widgets of the program's %u\n", order->len, up.nodes->len);
        return 1;
    }
    /* Per kind: the same difference for every widget of it is one rule for the kind. */
    GHashTable* by_kind = g_hash_table_new_full(g_str_hash, g_str_equal, NULL, g_free);
    GString** diffs = g_new0(GString*, order->len);
    for (guint k = 0; k < order->len; ++k) {
        Node* n = g_ptr_array_index(up.nodes, k);
        GtkWidget* w = g_ptr_array_index(order, k);
        if (strcmp(G_OBJECT_TYPE_NAME(w), n->type)) {
            fprintf(stderr, "floor: widget %u is a %s, the program's a %s\n", k,
                    G_OBJECT_TYPE_NAME(w), n->type);
            return 1;
        }
        GString* mine = g_string_new(NULL);
        style_values(w, mine);
        // The program's style begins after the tab that follows the index in its s line. The first
        // character is skipped here so that both strings start at the first value.
        diffs[k] = differing(n->style ? n->style : "", mine->str + 1);
        g_string_free(mine, TRUE);
        const char* seen = g_hash_table_lookup(by_kind, n->type);
        // The first widget of a kind records its difference. A later widget with another
        // difference replaces it with NULL, and the key stays, so each widget of that kind then
        // gets its own rule.
        if (!g_hash_table_contains(by_kind, n->type))
            g_hash_table_insert(by_kind, (gpointer)n->type, g_strdup(diffs[k]->str));
        else if (seen && strcmp(seen, diffs[k]->str))
            g_hash_table_replace(by_kind, (gpointer)n->type, NULL);
    }
    GString* rc = g_string_new(NULL);
    GHashTableIter it;
    gpointer type, props;
    g_hash_table_iter_init(&it, by_kind);
    // Only kinds with a non-empty shared difference get a class rule; a kind with no difference
    // needs no rule.
    while (g_hash_table_iter_next(&it, &type, &props))
        if (props && *(const char*)props)
            g_string_append_printf(rc,
                                   "style \"floor-%s\" {%s }\nwidget_class \"*.%s\" style "
                                   "\"floor-%s\"\n",
                                   (const char*)type, (const char*)props, (const char*)type,
                                   (const char*)type);
    for (guint k = 0; k < order->len; ++k) {
        Node* n = g_ptr_array_index(up.nodes, k);
        // Widgets with no difference, or whose kind already has a shared rule, are skipped. The
        // rest get a rule on their widget path, named by their index.
        if (!diffs[k]->len || g_hash_table_lookup(by_kind, n->type))
            continue;
        gchar* path = NULL;
        gtk_widget_path(g_ptr_array_index(order, k), NULL, &path, NULL);
        g_string_append_printf(rc, "style \"floor-%u\" {%s }\nwidget \"%s\" style \"floor-%u\"\n",
                               k, diffs[k]->str, path, k);
        g_free(path);
    }
    FILE* out = fopen(out_path, "w");
    if (!out) {
        perror(out_path);
        return 1;
    }
    gchar* escaped = g_strescape(rc->str, NULL);
    // The rules are escaped onto one rc line, which read_description compresses back and main
    // parses before building.
    fprintf(out, "rc\t%s\n", escaped);
    g_free(escaped);
    for (guint k = 0; k < raw_lines->len; ++k) {
        const char* line = g_ptr_array_index(raw_lines, k);
        // Every line except the style lines is copied over. The floor's description keeps the rc
        // rules in place of the program's style values.
        if (strncmp(line, "s\t", 2))
            fprintf(out, "%s\n", line);
    }
    for (guint k = 0; k < order->len; ++k)
        g_string_free(diffs[k], TRUE);
    g_free(diffs);
    g_string_free(rc, TRUE);
    g_hash_table_destroy(by_kind);
    g_ptr_array_free(order, TRUE);
    return fclose(out) == 0 ? 0 : 1;
}

/* ---- showing them */

static gboolean on_delete(GtkWidget* w, GdkEvent* e, gpointer unused) {
    (void)w;
    (void)e;
    (void)unused;
    gtk_main_quit();
    // Returning TRUE stops the default handler, so the window is not destroyed while the main loop
    // ends.
    return TRUE;
}

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    // The reference mode builds only, with no main loop, and exits with its own status.
    if (argc == 4 && !strcmp(argv[1], "--reference"))
        return reference(argv[2], argv[3]);
    if (argc != 2) {
        fprintf(stderr, "usage: floor DESCRIPTION | floor --reference RAW DESCRIPTION\n");
        return 2;
    }
    read_description(argv[1]);
    // The rc rules are parsed before any widget exists, so every widget gets its style when it is
    // made.
    gtk_rc_parse_string(rc_text->str);
    GList* icons = NULL;
    // Walking backwards while prepending keeps the icons in the order they were listed.
    for (guint k = icon_ids->len; k-- > 0;)
        icons = g_list_prepend(icons, pixbuf(GPOINTER_TO_INT(g_ptr_array_index(icon_ids, k))));
    gtk_window_set_default_icon_list(icons);
    g_list_free(icons);
    // Computed before building, from both phases' nodes. It stops the floor if the first windows
    // changed.
    up.windows_at = windows_known();
    build(&shown, 0, shown.nodes->len);
    /* The first window is the main one: it ends the floor, and its activation brings the rest. */
    Node* main_win = node(&shown, 0);
    // Node 0 is the first window of the shown phase, since the module numbers the first window
    // first.
    g_signal_connect(main_win->widget, "delete-event", G_CALLBACK(on_delete), NULL);
    g_signal_connect(main_win->widget, "notify::is-active", G_CALLBACK(on_active), NULL);
    for (guint k = 0; k < shown.nodes->len; ++k) {
        Node* n = g_ptr_array_index(shown.nodes, k);
        // Only windows described as visible are shown, and only after everything inside them is
        // built and set.
        if (n->parent < 0 && field(n, "visible") && atoi(field(n, "visible")))
            gtk_widget_show(n->widget);
    }
    gtk_main();
    return 0;
}
