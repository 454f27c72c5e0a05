// SPDX-License-Identifier: GPL-3.0-or-later
/* Part of the benchmark's GTK module: writes what the floor needs to build the program's
 * windows again with no fitting of its own. The program's toplevels, widget by widget in the
 * order GTK holds them: the kind, its place and size request, its font and texts, what the
 * kind shows (an entry's inner border, a label's alignment, a calendar's date, the pictures
 * as pixels, ...) and the values of its resolved style (see style_values.h), once as the
 * window is first mapped and once when it is up. Lines of tab-separated fields:
 *   phase NAME
 *   pixbuf ID WIDTH HEIGHT ALPHA FILE          (FILE beside it: rows of WIDTH * (3 or 4) bytes)
 *   iconsize NAME WIDTH HEIGHT
 *   icon PIXBUF                                 (the windows' default icon)
 *   w INDEX PARENT INTERNAL TYPE key=value...   (values escaped as C strings)
 *   s INDEX key=value...                        (the style's values)
 */
#include "describe.h"

#include "calendar_private.h"
#include "style_values.h"

#include <stdio.h>
#include <string.h>

// Values are stored one above the index because a lookup of a missing key returns NULL, which
// reads as 0; index_of then turns both a missing widget and NULL into -1. The table is made anew
// for each phase and destroyed at its end.
static GHashTable* ids;     /* widget -> index + 1, of this phase */
// Kept over both phases, so a pixbuf met in the first phase keeps its id and pixel file in the
// second. The reference taken on insertion keeps each key alive, so its address cannot come back
// as another pixbuf.
static GHashTable* pixbufs; /* pixbuf -> id + 1, over both phases */
// Holds copies of the size names already written, so each name gets one iconsize line over both
// phases.
static GHashTable* sizes;   /* icon sizes written */
// Pre-incremented in number, so the first widget of a phase is stored as 1 and reads back as index
// 0.
static int next_index;
static FILE* out;

// Escapes the value so that tabs and newlines in a label or text cannot split the tab-separated
// line; the floor undoes this with g_strcompress. A NULL value is written as an empty one.
static void field(GString* line, const char* key, const char* value) {
    gchar* e = g_strescape(value ? value : "", NULL);
    g_string_append_printf(line, "\t%s=%s", key, e);
    g_free(e);
}

// Unlike field, the formatted value is not escaped, so every caller formats only numbers and
// commas.
static void fieldf(GString* line, const char* key, const char* format, ...) G_GNUC_PRINTF(3, 4);
static void fieldf(GString* line, const char* key, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    gchar* v = g_strdup_vprintf(format, ap);
    va_end(ap);
    g_string_append_printf(line, "\t%s=%s", key, v);
    g_free(v);
}

static int index_of(GtkWidget* w) {
    return w ? GPOINTER_TO_INT(g_hash_table_lookup(ids, w)) - 1 : -1;
}

// The pixel files are named after the description's path, which is set anew by each
// describe_windows call.
static const char* out_path;

// Gives each distinct pixbuf the next id, 0, 1, 2, ..., in the order they are met. The first time,
// it writes the pixel file and the pixbuf line at once, straight to the file, while the caller's w
// line is still being built. So a pixbuf line always comes before the line that names it, and the
// floor can index its pixbuf lines by id.
static int pixbuf_id(GdkPixbuf* p) {
    int id = GPOINTER_TO_INT(g_hash_table_lookup(pixbufs, p));
    if (id)
        return id - 1;
    // Taken before the insert, so the id equals the number of pixbufs already known.
    id = (int)g_hash_table_size(pixbufs);
    g_hash_table_insert(pixbufs, g_object_ref(p), GINT_TO_POINTER(id + 1));
    /* The pixels in a file of their own beside the description, row after row. */
    const int w = gdk_pixbuf_get_width(p), h = gdk_pixbuf_get_height(p);
    // The rowstride may be larger than width * channels, so each row is written separately and
    // only its width * channels bytes go out. For example, a 16x16 picture with alpha gives 1024
    // bytes, the size the floor checks.
    const int n = gdk_pixbuf_get_n_channels(p), stride = gdk_pixbuf_get_rowstride(p);
    const guint8* px = gdk_pixbuf_get_pixels(p);
    gchar* file = g_strdup_printf("%s.pixbuf%d", out_path, id);
    FILE* f = fopen(file, "wb");
    // When fopen fails the loop does not run, but the pixbuf line is still written below and the
    // id returned.
    for (int y = 0; f && y < h; ++y)
        fwrite(px + (size_t)y * stride, (size_t)n, (size_t)w, f);
    // A failed fclose is reported as well, since buffered rows may not have reached the file.
    if (!f || fclose(f) != 0)
        perror(file);
    // Only the base name goes into the line; the floor resolves it against the directory of the
    // description.
    gchar* base = g_path_get_basename(file);
    fprintf(out, "pixbuf\t%d\t%d\t%d\t%d\t%s\n", id, w, h, gdk_pixbuf_get_has_alpha(p) ? 1 : 0,
            base);
    g_free(base);
    g_free(file);
    return id;
}

// Writes an iconsize line the first time a named size is used, so the floor can register the same
// name with the same dimensions before it builds. An unnamed size gives an empty name and no line.
static const char* icon_size_name(GtkIconSize size) {
    const char* name = gtk_icon_size_get_name(size);
    gint w = 0, h = 0;
    if (name && !g_hash_table_contains(sizes, name) && gtk_icon_size_lookup(size, &w, &h)) {
        g_hash_table_add(sizes, g_strdup(name));
        fprintf(out, "iconsize\t%s\t%d\t%d\n", name, w, h);
    }
    return name ? name : "";
}

// Only pixbufs, stock ids and icon sets are carried over. Every other storage type leaves just the
// pixel size.
static void describe_image(GtkImage* img, GString* line) {
    GtkIconSize size = GTK_ICON_SIZE_INVALID;
    switch (gtk_image_get_storage_type(img)) {
    case GTK_IMAGE_PIXBUF:
        fieldf(line, "pixbuf", "%d", pixbuf_id(gtk_image_get_pixbuf(img)));
        break;
    case GTK_IMAGE_STOCK: {
        gchar* id = NULL;
        gtk_image_get_stock(img, &id, &size);
        field(line, "stock", id);
        field(line, "size", icon_size_name(size));
        break;
    }
    case GTK_IMAGE_ICON_SET: {
        /* What the set gives in each state, drawn as GTK draws it for this image. */
        GtkIconSet* set = NULL;
        gtk_image_get_icon_set(img, &set, &size);
        GString* states = g_string_new(NULL);
        // Covers the five states from GTK_STATE_NORMAL to GTK_STATE_INSENSITIVE, as
        // comma-separated pixbuf ids. A state that renders nothing is written as -1, and the floor
        // gives it no source.
        for (int s = GTK_STATE_NORMAL; s <= GTK_STATE_INSENSITIVE; ++s) {
            GdkPixbuf* p = gtk_icon_set_render_icon(set, GTK_WIDGET(img)->style,
                                                    gtk_widget_get_direction(GTK_WIDGET(img)),
                                                    (GtkStateType)s, size, GTK_WIDGET(img), NULL);
            // pixbuf_id takes its own reference on a new pixbuf before the unref below, so the
            // rendered picture stays alive in the table.
            g_string_append_printf(states, "%s%d", s ? "," : "", p ? pixbuf_id(p) : -1);
            if (p)
                g_object_unref(p);
        }
        field(line, "iconset", states->str);
        field(line, "size", icon_size_name(size));
        g_string_free(states, TRUE);
        break;
    }
    default: /* empty: a picture not yet shown */
        break;
    }
    // Written for every image. The floor sets it only when it differs from the new image's own
    // value.
    fieldf(line, "pixelsize", "%d", gtk_image_get_pixel_size(img));
}

// The type tests are not exclusive. A radio button, for example, passes the button, toggle-button
// and radio-button tests, so its line carries relief, active, indicator, inconsistent and group.
static void describe_own(GtkWidget* w, GString* line) {
    if (GTK_IS_WINDOW(w)) {
        GtkWindow* win = GTK_WINDOW(w);
        gint x = 0, y = 0, dw = 0, dh = 0;
        gtk_window_get_position(win, &x, &y);
        gtk_window_get_default_size(win, &dw, &dh);
        field(line, "title", gtk_window_get_title(win));
        fieldf(line, "defsize", "%d,%d", dw, dh);
        fieldf(line, "move", "%d,%d", x, y);
        fieldf(line, "skiptaskbar", "%d", gtk_window_get_skip_taskbar_hint(win));
        fieldf(line, "resizable", "%d", gtk_window_get_resizable(win));
        // The GdkWindow exists only once the widget is realized. The Motif hints are read back
        // from the window's X property, which gives what the program actually set.
        if (w->window) { /* what it asked the window manager for: flags, functions, decorations */
            GdkAtom hints = gdk_atom_intern_static_string("_MOTIF_WM_HINTS"), type;
            gint format = 0, len = 0;
            guchar* data = NULL;
            // Asks for five 32-bit items. With format 32 the items come back as longs, and len
            // counts bytes, so the length check ensures that flags, functions and decorations are
            // all there. The floor tests flag bits 1 and 2 before setting functions and
            // decorations.
            if (gdk_property_get(w->window, hints, hints, 0, 5, FALSE, &type, &format, &len,
                                 &data) &&
                format == 32 && len >= 3 * (int)sizeof(long)) {
                const long* v = (const long*)data;
                fieldf(line, "motif", "%ld,%ld,%ld", v[0], v[1], v[2]);
            }
            g_free(data);
        }
    }
    if (GTK_IS_MISC(w)) {
        gfloat x = 0, y = 0;
        gint px = 0, py = 0;
        gtk_misc_get_alignment(GTK_MISC(w), &x, &y);
        gtk_misc_get_padding(GTK_MISC(w), &px, &py);
        // The format %.9g carries a float's value over exactly to the floor's g_ascii_strtod.
        fieldf(line, "align", "%.9g,%.9g", x, y);
        fieldf(line, "padding", "%d,%d", px, py);
    }
    if (GTK_IS_LABEL(w)) {
        GtkLabel* l = GTK_LABEL(w);
        field(line, "label", gtk_label_get_label(l));
        fieldf(line, "underline", "%d", gtk_label_get_use_underline(l));
        fieldf(line, "justify", "%d", gtk_label_get_justify(l));
        fieldf(line, "wrap", "%d", gtk_label_get_line_wrap(l));
    }
    if (GTK_IS_ENTRY(w)) {
        GtkEntry* e = GTK_ENTRY(w);
        // The inner border may be NULL; then no field is written and the floor keeps the entry's
        // default.
        const GtkBorder* b = gtk_entry_get_inner_border(e);
        field(line, "text", gtk_entry_get_text(e));
        fieldf(line, "frame", "%d", gtk_entry_get_has_frame(e));
        fieldf(line, "visibility", "%d", gtk_entry_get_visibility(e));
        fieldf(line, "xalign", "%.9g", gtk_entry_get_alignment(e));
        if (b)
            fieldf(line, "innerborder", "%d,%d,%d,%d", b->left, b->right, b->top, b->bottom);
    }
    if (GTK_IS_BUTTON(w))
        fieldf(line, "relief", "%d", gtk_button_get_relief(GTK_BUTTON(w)));
    if (GTK_IS_TOGGLE_BUTTON(w)) {
        GtkToggleButton* t = GTK_TOGGLE_BUTTON(w);
        fieldf(line, "active", "%d", gtk_toggle_button_get_active(t));
        fieldf(line, "indicator", "%d", gtk_toggle_button_get_mode(t));
        fieldf(line, "inconsistent", "%d", gtk_toggle_button_get_inconsistent(t));
    }
    // number visits the widgets in the same preorder as the description, so the smallest index is
    // the first member described. The floor has already built that member when it creates the
    // others, and it joins them to its group.
    if (GTK_IS_RADIO_BUTTON(w)) {
        /* The group, as the member of it described first. */
        int first = -1;
        for (GSList* g = gtk_radio_button_get_group(GTK_RADIO_BUTTON(w)); g; g = g->next) {
            const int i = index_of(GTK_WIDGET(g->data));
            // Members that are not numbered in this phase read as -1 and are ignored.
            if (i >= 0 && (first < 0 || i < first))
                first = i;
        }
        if (first >= 0)
            fieldf(line, "group", "%d", first);
    }
    if (GTK_IS_ALIGNMENT(w)) {
        gfloat xa = 0, ya = 0, xs = 0, ys = 0;
        guint t = 0, b = 0, l = 0, r = 0;
        // These four are read as object properties and written in the order that gtk_alignment_set
        // takes them in the floor.
        g_object_get(w, "xalign", &xa, "yalign", &ya, "xscale", &xs, "yscale", &ys, NULL);
        gtk_alignment_get_padding(GTK_ALIGNMENT(w), &t, &b, &l, &r);
        fieldf(line, "alignment", "%.9g,%.9g,%.9g,%.9g", xa, ya, xs, ys);
        fieldf(line, "alignpadding", "%u,%u,%u,%u", t, b, l, r);
    }
    if (GTK_IS_BOX(w)) {
        fieldf(line, "spacing", "%d", gtk_box_get_spacing(GTK_BOX(w)));
        fieldf(line, "homogeneous", "%d", gtk_box_get_homogeneous(GTK_BOX(w)));
    }
    if (GTK_IS_SCROLLED_WINDOW(w)) {
        GtkPolicyType h = 0, v = 0;
        gtk_scrolled_window_get_policy(GTK_SCROLLED_WINDOW(w), &h, &v);
        fieldf(line, "policy", "%d,%d", h, v);
        fieldf(line, "shadow", "%d", gtk_scrolled_window_get_shadow_type(GTK_SCROLLED_WINDOW(w)));
        fieldf(line, "placement", "%d", gtk_scrolled_window_get_placement(GTK_SCROLLED_WINDOW(w)));
    }
    if (GTK_IS_TEXT_VIEW(w)) {
        GtkTextView* tv = GTK_TEXT_VIEW(w);
        GtkTextIter a, b;
        GtkTextBuffer* buf = gtk_text_view_get_buffer(tv);
        gtk_text_buffer_get_bounds(buf, &a, &b);
        // TRUE includes hidden characters, so the text round-trips through
        // gtk_text_buffer_set_text.
        gchar* text = gtk_text_buffer_get_text(buf, &a, &b, TRUE);
        field(line, "text", text);
        g_free(text);
        fieldf(line, "editable", "%d", gtk_text_view_get_editable(tv));
        fieldf(line, "wrapmode", "%d", gtk_text_view_get_wrap_mode(tv));
        fieldf(line, "margins", "%d,%d", gtk_text_view_get_left_margin(tv),
               gtk_text_view_get_right_margin(tv));
        fieldf(line, "indent", "%d", gtk_text_view_get_indent(tv));
        fieldf(line, "pixels", "%d,%d,%d", gtk_text_view_get_pixels_above_lines(tv),
               gtk_text_view_get_pixels_below_lines(tv), gtk_text_view_get_pixels_inside_wrap(tv));
        fieldf(line, "acceptstab", "%d", gtk_text_view_get_accepts_tab(tv));
        fieldf(line, "cursorvisible", "%d", gtk_text_view_get_cursor_visible(tv));
        fieldf(line, "justification", "%d", gtk_text_view_get_justification(tv));
    }
    if (GTK_IS_CALENDAR(w)) {
        guint y = 0, m = 0, d = 0;
        gtk_calendar_get_date(GTK_CALENDAR(w), &y, &m, &d);
        fieldf(line, "date", "%u,%u,%u", y, m, d);
        fieldf(line, "calendaroptions", "%d", gtk_calendar_get_display_options(GTK_CALENDAR(w)));
        // NULL unless the GTK version is 2.24, so arrowwidth appears only when the private width
        // can be read.
        const CalendarPrivate* p = calendar_private(GTK_CALENDAR(w));
        if (p)
            fieldf(line, "arrowwidth", "%u", p->arrow_width);
    }
    if (GTK_IS_IMAGE(w))
        describe_image(GTK_IMAGE(w), line);
}

// gtk_container_get_children lists only the kids the container reports through foreach, while
// forall also yields internal ones. A kid reached by forall but missing here is therefore one the
// parent made itself.
static gboolean is_child(GtkWidget* parent, GtkWidget* w) {
    GList* kids = gtk_container_get_children(GTK_CONTAINER(parent));
    const gboolean found = g_list_find(kids, w) != NULL;
    g_list_free(kids);
    return found;
}

// Appends, so the list keeps GTK's forall order, which both the numbering and the floor's matching
// of internal children rely on.
static void add_kid(GtkWidget* w, gpointer list) {
    *(GList**)list = g_list_append(*(GList**)list, w);
}

/* First every widget's index, so that one may name another described after it. */
static void number(GtkWidget* w) {
    // The walk is preorder, parent before kids, in forall order. It is the same walk as
    // describe_widget's, so each widget's index equals the position of its w line within the
    // phase, and the floor uses that position as the index.
    g_hash_table_insert(ids, w, GINT_TO_POINTER(++next_index));
    if (GTK_IS_CONTAINER(w)) {
        GList* kids = NULL;
        gtk_container_forall(GTK_CONTAINER(w), add_kid, &kids);
        for (GList* l = kids; l; l = l->next)
            number(GTK_WIDGET(l->data));
        g_list_free(kids);
    }
}

static void describe_widget(GtkWidget* w, GtkWidget* parent) {
    GString* line = g_string_new(NULL);
    gtk_widget_ensure_style(w); /* a hidden window's style is resolved only when needed */
    // A toplevel has no parent and counts as not internal; its parent index is written as -1.
    const gboolean internal = parent && !is_child(parent, w);
    g_string_append_printf(line, "w\t%d\t%d\t%d\t%s", index_of(w), index_of(parent), internal,
                           G_OBJECT_TYPE_NAME(w));
    field(line, "name", gtk_widget_get_name(w));
    fieldf(line, "visible", "%d", gtk_widget_get_visible(w));
    fieldf(line, "sensitive", "%d", gtk_widget_get_sensitive(w));
    gint rw = -1, rh = -1;
    gtk_widget_get_size_request(w, &rw, &rh);
    fieldf(line, "request", "%d,%d", rw, rh);
    // A child's place in a GtkFixed lives in the child properties x and y, not in the widget.
    if (parent && GTK_IS_FIXED(parent)) {
        gint x = 0, y = 0;
        gtk_container_child_get(GTK_CONTAINER(parent), w, "x", &x, "y", &y, NULL);
        fieldf(line, "at", "%d,%d", x, y);
    }
    // Internal kids were not packed by the program, so they get no packing. The floor finds them
    // in the parent instead of packing them.
    if (parent && GTK_IS_BOX(parent) && !internal) {
        gboolean expand = FALSE, fill = FALSE;
        guint pad = 0;
        GtkPackType type = GTK_PACK_START;
        gtk_box_query_child_packing(GTK_BOX(parent), w, &expand, &fill, &pad, &type);
        fieldf(line, "packing", "%d,%d,%u,%d", expand, fill, pad, type);
    }
    /* The font the program gave the widget itself; the rest of its style is in the s line. */
    GtkRcStyle* mod = gtk_widget_get_modifier_style(w);
    // Only a font set on the widget itself, through its modifier style, becomes a field. Fonts
    // that come from rc appear among the style values.
    if (mod && mod->font_desc) {
        gchar* f = pango_font_description_to_string(mod->font_desc);
        field(line, "font", f);
        g_free(f);
    }
    fieldf(line, "candefault", "%d", gtk_widget_get_can_default(w));
    fieldf(line, "canfocus", "%d", gtk_widget_get_can_focus(w));
    describe_own(w, line);
    // A focus or default widget outside the described windows reads as -1, which the floor treats
    // as no widget.
    if (GTK_IS_WINDOW(w)) {
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(w));
        GtkWidget* def = GTK_WINDOW(w)->default_widget;
        if (focus)
            fieldf(line, "focus", "%d", index_of(focus));
        if (def)
            fieldf(line, "default", "%d", index_of(def));
    }
    if (GTK_IS_LABEL(w) && gtk_label_get_mnemonic_widget(GTK_LABEL(w)))
        fieldf(line, "mnemonic", "%d", index_of(gtk_label_get_mnemonic_widget(GTK_LABEL(w))));
    if (GTK_IS_CONTAINER(w)) {
        GList* chain = NULL;
        // FALSE unless a chain was set explicitly, so containers with GTK's own focus order write
        // no field.
        if (gtk_container_get_focus_chain(GTK_CONTAINER(w), &chain)) {
            GString* c = g_string_new(NULL);
            for (GList* l = chain; l; l = l->next)
                g_string_append_printf(c, "%s%d", l == chain ? "" : ",",
                                       index_of(GTK_WIDGET(l->data)));
            field(line, "focuschain", c->str);
            g_string_free(c, TRUE);
            g_list_free(chain);
        }
    }
    g_string_append_c(line, '\n');
    fputs(line->str, out);
    // The buffer is reused for the style line, which carries the same index as the w line so the
    // floor can attach it to that node.
    g_string_truncate(line, 0);
    g_string_append_printf(line, "s\t%d", index_of(w));
    style_values(w, line);
    g_string_append_c(line, '\n');
    fputs(line->str, out);
    g_string_free(line, TRUE);
    // Kids are described only after both of their parent's lines, which keeps the file in the same
    // preorder as the numbering.
    if (GTK_IS_CONTAINER(w)) {
        GList* kids = NULL;
        gtk_container_forall(GTK_CONTAINER(w), add_kid, &kids);
        for (GList* l = kids; l; l = l->next)
            describe_widget(GTK_WIDGET(l->data), w);
        g_list_free(kids);
    }
}

static gint by_name(gconstpointer a, gconstpointer b) {
    return g_strcmp0(gtk_widget_get_name(GTK_WIDGET(a)), gtk_widget_get_name(GTK_WIDGET(b)));
}

// Opens in append mode, so the shown phase and the up phase collect one after the other in one
// file.
void describe_windows(const char* path, const char* phase) {
    out_path = path;
    out = fopen(path, "a");
    if (!out) {
        perror(path);
        return;
    }
    // The pixbuf and icon-size tables are made on the first call only, so ids and written sizes
    // carry over into the second phase.
    if (!pixbufs) {
        pixbufs = g_hash_table_new(NULL, NULL);
        sizes = g_hash_table_new(g_str_hash, g_str_equal);
    }
    ids = g_hash_table_new(NULL, NULL);
    next_index = 0;
    fprintf(out, "phase\t%s\n", phase);
    fprintf(out, "direction\t%d\n", gtk_widget_get_default_direction());
    // The default icons are written at the start of every phase; the floor resets its icon list at
    // each phase line.
    GList* icons = gtk_window_get_default_icon_list();
    for (GList* l = icons; l; l = l->next)
        fprintf(out, "icon\t%d\n", pixbuf_id(GDK_PIXBUF(l->data)));
    g_list_free(icons);
    /* The program's own windows, in the order of their names (as the dump of the tree). */
    GList *tops = g_list_sort(gtk_window_list_toplevels(), by_name), *own = NULL;
    for (GList* l = tops; l; l = l->next)
        if (GTK_IS_WINDOW(l->data) && !gtk_window_get_transient_for(GTK_WINDOW(l->data)) &&
            gtk_widget_get_parent(GTK_WIDGET(l->data)) == NULL &&
            gtk_window_get_window_type(GTK_WINDOW(l->data)) == GTK_WINDOW_TOPLEVEL)
            own = g_list_append(own, l->data);
    // All windows are numbered before any is described, so indexes run on across windows and a
    // widget may name one in a later window.
    for (GList* l = own; l; l = l->next)
        number(GTK_WIDGET(l->data));
    for (GList* l = own; l; l = l->next)
        describe_widget(GTK_WIDGET(l->data), NULL);
    g_list_free(own);
    g_list_free(tops);
    // The index table belongs to this phase only; the pixbuf and size tables remain for the next
    // call.
    g_hash_table_destroy(ids);
    fclose(out);
}
