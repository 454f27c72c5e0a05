// SPDX-License-Identifier: GPL-3.0-or-later
/* The floor of the start-up benchmark: the program's two windows, the same controls at the same
 * places with the same fonts, texts and pictures, built directly on the GTK 2 C API and nothing
 * else. What the real program spends beyond this is the cost of its own window layer.
 *
 * Like the program's window, it shows the designed date and "wählen..." until it is first
 * activated, then today.
 * The fonts are the pixel heights the real windows end up with (compare the widget trees with
 * `bench/startup --compare`, a test at 96 and 192 dpi): the 96-dpi heights for DejaVu Sans and
 * Noto Sans in the C locale, times the screen's scale, as all positions and sizes are; GTK's
 * pixel metrics scaled as the program scales them. The pictures come decoded at build time.
 */
#include <gtk/gtk.h>

#include <math.h>
#include <string.h>
#include <time.h>

#include "floor_pixels.h"

static const char* family = "Sans";
static const char* font_name = "Sans 10";
static int default_px = 13; /* the default font's pixel height on this screen */
static double scale = 1.0;

static int S(int v) {
    return (int)lround(v * scale);
}

/* The heights the program's fit gives at 96 dpi, and the calendar's (its 96-dpi one times the
 * scale) with its rows' spacing, which it fits on the screen, at 96 and at 192 dpi. */
static const struct heights {
    const char* family;
    int rows, headings, buttons, date, captions;
    int calendar[2], calendar_rows[2];
    /* At 192 dpi, where a label's text at twice its height would be more than twice as wide
     * (hinting), and so one pixel less: the headings, the version, the dialog's captions (0:
     * twice). */
    int headings192, version192, captions192;
} known[] = {
    {"DejaVu Sans", 14, 13, 13, 14, 14, {9, 18}, {10, 28}, 25, 0, 0},
    {"Noto Sans", 15, 15, 13, 16, 15, {9, 18}, {8, 14}, 0, 25, 29},
};

/* A height at this scale; `at192` where it is not twice the 96-dpi one there. */
static int px_at(int px96, int at192) {
    return at192 && scale == 2.0 ? at192 : (int)lround(px96 * scale);
}
static const struct heights* fitted = &known[0];

static GdkPixbuf* pixbuf(const guint8* pixels, int w, int h, int alpha) {
    const int n = alpha ? 4 : 3;
    return gdk_pixbuf_new_from_data(pixels, GDK_COLORSPACE_RGB, alpha, 8, w, h, w * n, NULL, NULL);
}
#define PIXBUF(name) pixbuf(name##_pixels, name##_width, name##_height, name##_alpha)

/* px: pixels at 96 dpi, scaled here; negative: pixels on this screen. */
static void font(GtkWidget* w, int px, gboolean bold) {
    PangoFontDescription* fd = pango_font_description_new();
    pango_font_description_set_family(fd, family);
    pango_font_description_set_weight(fd, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(fd, (px < 0 ? -px : S(px)) * PANGO_SCALE);
    gtk_widget_modify_font(w, fd);
    pango_font_description_free(fd);
}

static void put(GtkWidget* fixed, GtkWidget* w, const char* name, int x, int y, int width,
                int height) {
    gtk_widget_set_name(w, name);
    if (GTK_IS_SCROLLED_WINDOW(w)) /* the text view is named as the real program names it */
        gtk_widget_set_name(gtk_bin_get_child(GTK_BIN(w)), name);
    if (width >= 0 || height >= 0) /* a label sizes itself (and may ask for more height) */
        gtk_widget_set_size_request(w, width < 0 ? -1 : S(width), height < 0 ? -1 : S(height));
    gtk_fixed_put(GTK_FIXED(fixed), w, S(x), S(y));
    gtk_widget_show(w);
}

static GtkWidget* window(const char* name, const char* title, int width, int height,
                         GtkWidget** fixed) {
    GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_name(win, name);
    gtk_window_set_title(GTK_WINDOW(win), title);
    gtk_window_set_default_size(GTK_WINDOW(win), S(width), S(height));
    gtk_window_move(GTK_WINDOW(win), 350, 250);
    *fixed = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(win), *fixed);
    gtk_widget_show(*fixed);
    return win;
}

static void on_realize(GtkWidget* win, gpointer unused) {
    (void)unused;
    gdk_window_set_decorations(win->window, GDK_DECOR_BORDER | GDK_DECOR_RESIZEH | GDK_DECOR_TITLE);
    gdk_window_set_functions(win->window, GDK_FUNC_RESIZE | GDK_FUNC_MOVE | GDK_FUNC_CLOSE);
}

/* Where a line's baseline stands below its top at a pixel height, in the default font. */
static int baseline_at(int px, gboolean bold) {
    static double per_px[2];
    if (!per_px[bold]) {
        PangoContext* ctx = gdk_pango_context_get();
        pango_context_set_language(ctx, gtk_get_default_language());
        pango_context_set_round_glyph_positions(ctx, FALSE); /* as the program measures */
        PangoFontDescription* fd = pango_font_description_from_string(font_name);
        if (bold)
            pango_font_description_set_weight(fd, PANGO_WEIGHT_BOLD);
        PangoLayout* layout = pango_layout_new(ctx);
        pango_layout_set_font_description(layout, fd);
        pango_layout_set_text(layout, "x", -1);
        PangoFont* f = pango_context_load_font(ctx, fd);
        PangoFontDescription* real = pango_font_describe_with_absolute_size(f);
        per_px[bold] =
            pango_layout_get_baseline(layout) / (double)pango_font_description_get_size(real);
        pango_font_description_free(real);
        g_object_unref(f);
        g_object_unref(layout);
        pango_font_description_free(fd);
        g_object_unref(ctx);
    }
    return (int)lround(per_px[bold] * px);
}

/* A label set smaller than designed keeps its designed baseline: lower by what it lacks, at the
 * bottom of a taller request, or (fixed_height) aligned lower in its box. */
static void keep_baseline(GtkWidget* l, int designed, gboolean bold, float xalign,
                          int fixed_height) {
    gtk_widget_ensure_style(l);
    const int shown = pango_layout_get_baseline(gtk_label_get_layout(GTK_LABEL(l))) / PANGO_SCALE;
    const int lower = MAX(baseline_at(designed, bold) - shown, 0);
    GtkRequisition r;
    GTK_WIDGET_GET_CLASS(l)->size_request(l, &r);
    if (!fixed_height) {
        gtk_widget_set_size_request(l, -1, lower ? r.height + lower : -1);
        gtk_misc_set_alignment(GTK_MISC(l), xalign, lower ? 1.0f : 0.0f);
    } else {
        const int room = fixed_height - r.height;
        gtk_misc_set_alignment(GTK_MISC(l), xalign,
                               room > 0 ? MIN(1.0f, (MIN(lower, room) + 0.5f) / room) : 0.0f);
    }
}

static GtkWidget* label(const char* text, float xalign, int px, gboolean bold) {
    GtkWidget* l = gtk_label_new(text);
    gtk_misc_set_alignment(GTK_MISC(l), xalign, 0.0f);
    font(l, px, bold);
    return l;
}

/* A label whose designed height is larger than the one it shows: lowered once it is in its
 * window (and so has its style). */
static struct {
    GtkWidget* label;
    int designed;
    gboolean bold;
} to_lower[16];
static unsigned n_to_lower;

static GtkWidget* shrunk(GtkWidget* l, int designed, gboolean bold) {
    to_lower[n_to_lower].label = l;
    to_lower[n_to_lower].designed = designed;
    to_lower[n_to_lower++].bold = bold;
    return l;
}

static void lower_labels(void) {
    for (unsigned i = 0; i < n_to_lower; ++i) {
        gfloat xalign = 0;
        gtk_misc_get_alignment(GTK_MISC(to_lower[i].label), &xalign, NULL);
        keep_baseline(to_lower[i].label, to_lower[i].designed, to_lower[i].bold, xalign, 0);
    }
    n_to_lower = 0;
}

/* The baseline of a label's text in its window, where GTK draws it. */
static int label_baseline(GtkWidget* l) {
    gint y = 0;
    gtk_label_get_layout_offsets(GTK_LABEL(l), NULL, &y);
    return y + pango_layout_get_baseline(gtk_label_get_layout(GTK_LABEL(l))) / PANGO_SCALE;
}

/* The rows whose entry field and radio button stand on their label's baseline. */
static struct row {
    GtkWidget *label, *entry, *radio;
    int radio_moved;
} rows[2];
static gboolean rows_pending = TRUE;

static void move_entry(GtkEntry* e, int delta) {
    const GtkBorder* now = gtk_entry_get_inner_border(e);
    const int diff = (now ? now->top - now->bottom : 0) + 2 * delta;
    GtkBorder inner = {2, 2, MAX(diff, 0), MAX(-diff, 0)};
    gtk_entry_set_inner_border(e, &inner);
}

/* A caption whose line is taller than the room inside the focus frame: that padding goes to the
 * caption's sides, and the line moves as far as its ink stays whole. How far it moved. */
static int move_tall_caption(GtkWidget* b, GtkWidget* l, int delta, int fw, int fp) {
    const int edge = (int)gtk_container_get_border_width(GTK_CONTAINER(b)) + fw;
    const int inner_top = b->allocation.y + edge, inner = b->allocation.height - 2 * edge;
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(gtk_label_get_layout(GTK_LABEL(l)), &ink, &logical);
    gint now = 0;
    gtk_label_get_layout_offsets(GTK_LABEL(l), NULL, &now);
    const int highest = inner_top + MAX(-ink.y, MIN(inner - logical.height, 0));
    const int lowest = MAX(inner_top + inner - (ink.y + ink.height), highest);
    const int top = CLAMP(now + delta, highest, lowest), off = top - inner_top;
    gchar* path = NULL;
    gtk_widget_path(b, NULL, &path, NULL);
    gchar* rc = g_strdup_printf("style \"tall-caption\" { %s::focus-padding = 0 }\n"
                                "widget \"%s\" style \"tall-caption\"\n",
                                G_OBJECT_TYPE_NAME(b), path);
    gtk_rc_parse_string(rc);
    g_free(rc);
    g_free(path);
    gtk_widget_reset_rc_styles(b);
    gtk_widget_set_size_request(l, -1, inner);
    gtk_misc_set_padding(GTK_MISC(l), fp, MAX(off, 0));
    gtk_misc_set_alignment(GTK_MISC(l), 0.0f,
                           off >= 0 ? 0.0f
                                    : CLAMP((off + 0.5f) / (inner - logical.height), 0.0f, 1.0f));
    return top - now;
}

static void align_rows(GtkWidget* fixed, GtkAllocation* a, gpointer unused) {
    (void)fixed;
    (void)a;
    (void)unused;
    if (!rows_pending)
        return;
    rows_pending = FALSE;
    for (unsigned i = 0; i < G_N_ELEMENTS(rows); ++i) {
        const int target = label_baseline(rows[i].label);
        int short_by = 0;
        if (rows[i].entry) {
            GtkEntry* e = GTK_ENTRY(rows[i].entry);
            gint x = 0, y = 0;
            gtk_entry_get_layout_offsets(e, &x, &y);
            const int at = rows[i].entry->allocation.y + y +
                           pango_layout_get_baseline(gtk_entry_get_layout(e)) / PANGO_SCALE;
            if (at != target)
                move_entry(e, target - at);
        }
        if (rows[i].radio) {
            GtkWidget *b = rows[i].radio, *l = gtk_bin_get_child(GTK_BIN(b));
            const int at = label_baseline(l);
            if (at == target)
                continue;
            gint fw = 0, fp = 0;
            gtk_widget_style_get(b, "focus-line-width", &fw, "focus-padding", &fp, NULL);
            GtkRequisition r;
            GTK_WIDGET_GET_CLASS(l)->size_request(l, &r);
            const int height = b->allocation.height,
                      room = height -
                             2 * ((int)gtk_container_get_border_width(GTK_CONTAINER(b)) + fw + fp);
            if (room <= r.height) {
                short_by = target - at - move_tall_caption(b, l, target - at, fw, fp);
            } else {
                rows[i].radio_moved += target - at;
                const int wanted = (height - r.height) / 2 + rows[i].radio_moved,
                          top = (height - room) / 2;
                gtk_widget_set_size_request(l, -1, room);
                gtk_misc_set_alignment(
                    GTK_MISC(l), 0.0f,
                    CLAMP((wanted - top + 0.5f) / (room - r.height), 0.0f, 1.0f));
            }
        }
        /* The label and the entry go up toward a caption that cannot come down that far. */
        if (short_by > 0) {
            GtkWidget* l = rows[i].label;
            GtkRequisition r;
            GTK_WIDGET_GET_CLASS(l)->size_request(l, &r);
            const int room = MAX(l->allocation.height - r.height, 0);
            gfloat xalign = 0, yalign = 0;
            gtk_misc_get_alignment(GTK_MISC(l), &xalign, &yalign);
            const int off = CLAMP((int)floor(room * yalign) - short_by, 0, room);
            gtk_misc_set_alignment(GTK_MISC(l), xalign,
                                   off ? MIN(1.0f, (off + 0.5f) / room) : 0.0f);
            if (rows[i].entry)
                move_entry(GTK_ENTRY(rows[i].entry), -short_by);
        }
    }
}

/* A label that says what a control is, for screen readers, as the program ties them. */
static GtkWidget* label_for(GtkWidget* l, GtkWidget* control) {
    gtk_label_set_mnemonic_widget(GTK_LABEL(l), control);
    return l;
}

static GtkWidget* entry(const char* text, int px) {
    GtkWidget* e = gtk_entry_new();
    GtkBorder inner = {2, 2, 0, 0};
    gtk_entry_set_text(GTK_ENTRY(e), text);
    gtk_entry_set_inner_border(GTK_ENTRY(e), &inner);
    font(e, px, FALSE);
    return e;
}

/* A check or radio button with its caption. */
static GtkWidget* toggle(GtkWidget* b, const char* text, gboolean on, int px) {
    GtkWidget* l = gtk_label_new_with_mnemonic(text);
    gtk_misc_set_alignment(GTK_MISC(l), 0.0f, 0.5f);
    gtk_label_set_mnemonic_widget(GTK_LABEL(l), b);
    gtk_container_add(GTK_CONTAINER(b), l);
    gtk_widget_show(l);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), on);
    font(l, px, FALSE);
    return b;
}

static GtkWidget* button(const char* text, GtkWidget* image, int px, gboolean sensitive) {
    GtkWidget* b = gtk_button_new();
    GtkWidget* l = gtk_label_new_with_mnemonic(text);
    gtk_label_set_mnemonic_widget(GTK_LABEL(l), b);
    if (image) {
        GtkWidget* align = gtk_alignment_new(0.5f, 0.5f, 0.0f, 0.0f);
        GtkWidget* box = gtk_hbox_new(FALSE, S(4));
        gtk_box_pack_start(GTK_BOX(box), image, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), l, FALSE, FALSE, 0);
        gtk_container_add(GTK_CONTAINER(align), box);
        gtk_container_add(GTK_CONTAINER(b), align);
        gtk_widget_show_all(align);
    } else {
        gtk_container_add(GTK_CONTAINER(b), l);
        gtk_widget_show(l);
    }
    gtk_widget_set_sensitive(b, sensitive);
    font(l, px, FALSE);
    return b;
}

static GtkWidget* memo(const char* text, gboolean read_only, GtkPolicyType vbar, int px) {
    GtkWidget* sw = gtk_scrolled_window_new(NULL, NULL);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(sw), GTK_POLICY_NEVER, vbar);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(sw), GTK_SHADOW_IN);
    GtkWidget* tv = gtk_text_view_new();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(tv), !read_only);
    gtk_text_view_set_accepts_tab(GTK_TEXT_VIEW(tv), FALSE);
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(tv), GTK_WRAP_WORD_CHAR);
    gtk_text_view_set_left_margin(GTK_TEXT_VIEW(tv), 2);
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(tv)), text, -1);
    gtk_container_add(GTK_CONTAINER(sw), tv);
    gtk_widget_show(tv);
    font(tv, px, FALSE);
    if (scale != 1.0) {
        /* Inset and line pitch times the scale: GTK's frame lines (2 px) do not scale. */
        gtk_text_view_set_left_margin(GTK_TEXT_VIEW(tv), S(2 + 2) - 2);
        int line[2];
        for (int i = 0; i < 2; ++i) {
            PangoFontDescription* fd = pango_font_description_new();
            pango_font_description_set_family(fd, family);
            pango_font_description_set_absolute_size(fd, (i ? px : S(px)) * PANGO_SCALE);
            PangoLayout* l = gtk_widget_create_pango_layout(tv, "X");
            pango_layout_set_font_description(l, fd);
            int w = 0;
            pango_layout_get_pixel_size(l, &w, &line[i]);
            g_object_unref(l);
            pango_font_description_free(fd);
        }
        const int extra = MAX(S(line[1]) - line[0], 0), above = MIN(S(2) - 2, extra);
        gtk_text_view_set_pixels_above_lines(GTK_TEXT_VIEW(tv), above);
        gtk_text_view_set_pixels_below_lines(GTK_TEXT_VIEW(tv), extra - above);
    }
    return sw;
}

static GtkIconSize glyph_size(void) {
    GtkIconSize size = gtk_icon_size_from_name("floor-glyph");
    return size != GTK_ICON_SIZE_INVALID ? size
                                         : gtk_icon_size_register("floor-glyph", S(16), S(16));
}

static GdkPixbuf* scaled(GdkPixbuf* p, int w, int h, GdkInterpType how) {
    if (gdk_pixbuf_get_width(p) == w && gdk_pixbuf_get_height(p) == h)
        return p;
    GdkPixbuf* s = gdk_pixbuf_scale_simple(p, w, h, how);
    g_object_unref(p);
    return s;
}

static GtkWidget* arrow_glyph(void) {
    GdkPixbuf* on = scaled(PIXBUF(arrow_on), S(16), S(16), GDK_INTERP_NEAREST);
    GdkPixbuf* off = scaled(PIXBUF(arrow_off), S(16), S(16), GDK_INTERP_NEAREST);
    GtkIconSet* set = gtk_icon_set_new();
    const GtkStateType states[] = {GTK_STATE_NORMAL, GTK_STATE_ACTIVE, GTK_STATE_PRELIGHT,
                                   GTK_STATE_SELECTED, GTK_STATE_INSENSITIVE};
    for (unsigned i = 0; i < G_N_ELEMENTS(states); ++i) {
        GtkIconSource* src = gtk_icon_source_new();
        gtk_icon_source_set_pixbuf(src, states[i] == GTK_STATE_INSENSITIVE ? off : on);
        gtk_icon_source_set_state_wildcarded(src, FALSE);
        gtk_icon_source_set_state(src, states[i]);
        gtk_icon_set_add_source(set, src);
        gtk_icon_source_free(src);
    }
    g_object_unref(on);
    g_object_unref(off);
    GtkWidget* img = gtk_image_new_from_icon_set(set, glyph_size());
    gtk_icon_set_unref(set);
    return img;
}

static GtkWidget* tick(void) {
    GdkPixbuf* p = scaled(PIXBUF(tick), S(tick_width), S(tick_height), GDK_INTERP_BILINEAR);
    GtkWidget* img = gtk_image_new_from_pixbuf(p);
    g_object_unref(p);
    gtk_misc_set_alignment(GTK_MISC(img), 0.0f, 0.0f);
    return img;
}

/* The calendar's font and spacing: as measured, at 96 or 192 dpi (the nearer). */
static void calendar_font(GtkWidget* cal) {
    const int at = scale > 1.5 ? 1 : 0, px = fitted->calendar[at];
    char rc[256];
    g_snprintf(rc, sizeof rc,
               "style \"floor-calendar-spacing\" { GtkCalendar::horizontal-separation = %d "
               "GtkCalendar::vertical-separation = %d GtkCalendar::inner-border = 0 }\n"
               "widget \"*.Calendar1\" style \"floor-calendar-spacing\"\n",
               S(4), fitted->calendar_rows[at]);
    gtk_rc_parse_string(rc);
    PangoFontDescription* fd = pango_font_description_new();
    pango_font_description_set_family(fd, family);
    pango_font_description_set_absolute_size(fd, px * PANGO_SCALE);
    gtk_widget_modify_font(cal, fd);
    pango_font_description_free(fd);
}

/* GTK's pixel metrics times the scale, each for the class that has the widget, read from the
 * effective style of one of each kind, as the program scales them. */
static void scale_metrics(void) {
    static const char* metrics[] = {"focus-line-width",  "focus-padding",     "slider-width",
                                    "trough-border",     "stepper-size",      "stepper-spacing",
                                    "min-slider-length", "scrollbar-spacing", "indicator-size",
                                    "indicator-spacing"};
    GtkWidget *win = gtk_window_new(GTK_WINDOW_TOPLEVEL), *fixed = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(win), fixed);
    GtkWidget *sw = gtk_scrolled_window_new(NULL, NULL), *tv = gtk_text_view_new();
    gtk_container_add(GTK_CONTAINER(sw), tv);
    GtkWidget* kids[] = {gtk_button_new(), gtk_check_button_new(), gtk_radio_button_new(NULL),
                         gtk_entry_new(),  gtk_calendar_new(),     sw};
    for (unsigned i = 0; i < G_N_ELEMENTS(kids); ++i)
        gtk_fixed_put(GTK_FIXED(fixed), kids[i], 0, 0);
    GtkWidget* probes[] = {win,
                           fixed,
                           kids[0],
                           kids[1],
                           kids[2],
                           kids[3],
                           kids[4],
                           sw,
                           gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(sw)),
                           gtk_scrolled_window_get_hscrollbar(GTK_SCROLLED_WINDOW(sw)),
                           tv};
    GString* rc = g_string_new(NULL);
    for (unsigned i = 0; i < G_N_ELEMENTS(probes); ++i) {
        GtkWidget* w = probes[i];
        const char* name = G_OBJECT_TYPE_NAME(w);
        gtk_widget_ensure_style(w);
        GString* props = g_string_new(NULL);
        for (unsigned m = 0; m < G_N_ELEMENTS(metrics); ++m) {
            GParamSpec* p =
                gtk_widget_class_find_style_property(GTK_WIDGET_GET_CLASS(w), metrics[m]);
            if (!p || p->value_type != G_TYPE_INT)
                continue;
            gint value = 0;
            gtk_widget_style_get(w, metrics[m], &value, NULL);
            g_string_append_printf(props, " %s::%s = %d", name, metrics[m], S(value));
        }
        if (props->len)
            g_string_append_printf(rc,
                                   "style \"floor-%s\" {%s }\nclass \"%s\" style \"floor-%s\"\n",
                                   name, props->str, name, name);
        g_string_free(props, TRUE);
    }
    gtk_widget_destroy(win);
    gtk_rc_parse_string(rc->str);
    g_string_free(rc, TRUE);
}

/* What the window does when it first becomes active: today in the calendar and in the start
 * label (whose text then fits at 14 px), the focus in the interval field. */
static struct {
    GtkWidget *calendar, *label, *focus;
    gboolean done;
} first_activation;

static void on_active(GObject* win, GParamSpec* unused, gpointer unused2) {
    (void)unused;
    (void)unused2;
    if (first_activation.done || !gtk_window_is_active(GTK_WINDOW(win)))
        return;
    first_activation.done = TRUE;
    char today[16];
    const time_t now = time(NULL);
    struct tm tm;
    localtime_r(&now, &tm);
    strftime(today, sizeof today, "%d.%m.%Y", &tm);
    GtkCalendar* cal = GTK_CALENDAR(first_activation.calendar);
    gtk_calendar_select_day(cal, 1);
    gtk_calendar_select_month(cal, (guint)tm.tm_mon, (guint)tm.tm_year + 1900);
    gtk_calendar_select_day(cal, (guint)tm.tm_mday);
    gtk_label_set_text_with_mnemonic(GTK_LABEL(first_activation.label), today);
    font(first_activation.label, fitted->date, FALSE);
    keep_baseline(first_activation.label, S(16), FALSE, 0.5f, S(21));
    gtk_widget_grab_focus(first_activation.focus);
}

static GtkWidget* main_window(void) {
    GtkWidget* f;
    GtkWidget* win = window("Form1", "Turnolia", 535, 226, &f);
    /* The designed date until the first activation, as the program's window shows it. */
    GtkWidget* cal = gtk_calendar_new();
    gtk_calendar_set_display_options(GTK_CALENDAR(cal),
                                     GTK_CALENDAR_SHOW_HEADING | GTK_CALENDAR_SHOW_DAY_NAMES);
    gtk_calendar_select_month(GTK_CALENDAR(cal), 7, 2026);
    gtk_calendar_select_day(GTK_CALENDAR(cal), 16);
    calendar_font(cal);
    put(f, cal, "Calendar1", 200, 8, 176, 160);
    GtkWidget* intervall = entry("", fitted->rows);
    put(f, intervall, "Edit_Intervall", 56, 88, 40, 23);
    rows[0].entry = intervall;
    GtkWidget* wochen = toggle(gtk_radio_button_new(NULL), "Wochen", FALSE, fitted->rows);
    put(f, wochen, "RadioButton_Wochen", 104, 112, 84, 23);
    GtkWidget* tage = toggle(gtk_radio_button_new_from_widget(GTK_RADIO_BUTTON(wochen)), "Tage",
                             TRUE, fitted->rows);
    rows[0].radio = tage;
    put(f, tage, "RadioButton_Tage", 104, 86, 60, 23);
    GtkWidget* start = button("_Starten", arrow_glyph(), fitted->buttons, FALSE);
    put(f, start, "BitBtn_Start", 12, 190, 88, 30);
    GtkWidget* ergebnis = memo("noch nicht gestartet", TRUE, GTK_POLICY_AUTOMATIC, 15);
    put(f, ergebnis, "Memo_Ergebnis", 398, 9, 123, 159);
    GtkWidget* zw = button("Zwischenablage", NULL, fitted->buttons, FALSE);
    put(f, zw, "Button_ZW", 369, 170, 120, 25);
    GtkWidget* ende =
        button("_OK", gtk_image_new_from_stock(GTK_STOCK_OK, glyph_size()), fitted->buttons, TRUE);
    put(f, ende, "BitBtn_Ende", 200, 190, 75, 30);
    GtkWidget* export = button("Export iCalendar", NULL, fitted->buttons, FALSE);
    put(f, export, "Button_Export", 369, 198, 120, 25);
    GtkWidget* anzahl = entry("10", fitted->rows);
    put(f, anzahl, "Edit_Anzahl", 128, 136, 40, 23);
    rows[1].entry = anzahl;
    put(f,
        label_for(
            shrunk(label("Startdatum:", 0.0f, -px_at(fitted->headings, fitted->headings192), TRUE),
                   S(16), TRUE),
            cal),
        "Label1", 12, 28, -1, -1);
    GtkWidget* start_label = label("wählen...", 0.5f, 16, FALSE);
    put(f, start_label, "Label_Start", 104, 28, 88, 21);
    put(f,
        shrunk(label("Intervall:", 0.0f, -px_at(fitted->headings, fitted->headings192), TRUE),
               S(16), TRUE),
        "Label2", 12, 56, -1, -1);
    rows[0].label = shrunk(label("alle", 0.0f, fitted->rows, FALSE), S(16), FALSE);
    put(f, label_for(rows[0].label, intervall), "Label_Start1", 12, 88, -1, -1);
    rows[1].label = shrunk(label("Anzahl (1-100):", 0.0f, fitted->rows, FALSE), S(16), FALSE);
    put(f, label_for(rows[1].label, anzahl), "Label_Start2", 12, 136, -1, -1);
    GtkWidget *zw_tick = tick(), *exp_tick = tick();
    put(f, zw_tick, "Image_ZW", 497, 170, 24, 22);
    put(f, exp_tick, "Image_EXP", 497, 198, 24, 22);
    gtk_widget_hide(zw_tick);
    gtk_widget_hide(exp_tick);
    put(f,
        shrunk(label("Version 0.1", 0.0f, -px_at(13, fitted->version192), FALSE), default_px,
               FALSE),
        "Label3", 114, 205, -1, -1);

    GtkWidget* order[] = {intervall, wochen, tage, start, ergebnis, zw, ende, export, anzahl};
    GList* chain = NULL;
    for (unsigned i = G_N_ELEMENTS(order); i-- > 0;)
        chain = g_list_prepend(chain, order[i]);
    gtk_container_set_focus_chain(GTK_CONTAINER(f), chain);
    g_list_free(chain);
    g_signal_connect_after(win, "realize", G_CALLBACK(on_realize), NULL);
    gtk_window_set_focus(GTK_WINDOW(win), intervall);
    g_signal_connect_after(f, "size-allocate", G_CALLBACK(align_rows), NULL);
    lower_labels();
    first_activation.calendar = cal;
    first_activation.label = start_label;
    first_activation.focus = intervall;
    g_signal_connect(win, "notify::is-active", G_CALLBACK(on_active), NULL);
    return win;
}

static GtkWidget* export_window(void) {
    GtkWidget* f;
    GtkWidget* win = window("Form_Export", "Export-Parameter", 320, 374, &f);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(win), TRUE);
    GtkWidget* bez = entry("", 15);
    put(f,
        label_for(shrunk(label("Bezeichnung des Termins (erforderlich):", 0.0f,
                               -px_at(fitted->captions, fitted->captions192), FALSE),
                         S(15), FALSE),
                  bez),
        "Label1", 12, 8, -1, -1);
    put(f, bez, "Edit_Bezeichnung", 12, 32, 292, 28);
    GtkWidget* nummer = toggle(gtk_check_button_new(), "lfd. Nr. anhängen", FALSE, 15);
    put(f, nummer, "CheckBox_Nummer", 12, 62, -1, 24);
    GtkWidget* letzter = toggle(gtk_check_button_new(), "letzten Eintrag bennenen", FALSE, 15);
    put(f, letzter, "CheckBox_Letzer", 12, 88, -1, 24);
    GtkWidget* beschreibung = memo("", FALSE, GTK_POLICY_NEVER, 15);
    put(f,
        label_for(shrunk(label("ausführlichere Beschreibung (fakultativ):", 0.0f,
                               -px_at(fitted->captions, fitted->captions192), FALSE),
                         S(15), FALSE),
                  gtk_bin_get_child(GTK_BIN(beschreibung))),
        "Label2", 16, 117, -1, -1);
    put(f, beschreibung, "Memo_Beschreibung", 16, 141, 286, 66);
    GtkWidget* kat = entry("", 15);
    put(f,
        label_for(shrunk(label("Kategorie/Unterkalender (fakultativ):", 0.0f,
                               -px_at(fitted->captions, fitted->captions192), FALSE),
                         S(15), FALSE),
                  kat),
        "Label3", 20, 213, -1, -1);
    put(f, kat, "Edit_Kategorie", 8, 237, 292, 28);
    put(f,
        shrunk(label("Name der ics-Exportdatei:", 0.0f,
                     -px_at(fitted->captions, fitted->captions192), FALSE),
               S(15), FALSE),
        "Label4", 8, 277, -1, -1);
    GtkWidget* ohne = toggle(gtk_radio_button_new(NULL), "export.ics", TRUE, 15);
    put(f, ohne, "RadioButton_ohne", 11, 301, -1, 24);
    GtkWidget* mit = toggle(gtk_radio_button_new_from_widget(GTK_RADIO_BUTTON(ohne)),
                            "exportDatum.ics", FALSE, 15);
    put(f, mit, "RadioButton_mit", 120, 301, -1, 24);
    GtkWidget* ok = button("_OK", gtk_image_new_from_stock(GTK_STOCK_OK, glyph_size()), 15, TRUE);
    put(f, ok, "BitBtn_Ende", 112, 333, 75, 30);
    gtk_widget_set_can_default(ok, TRUE);
    gtk_window_set_default(GTK_WINDOW(win), ok);

    GtkWidget* order[] = {bez, nummer, beschreibung, kat, ok, mit, ohne, letzter};
    GList* chain = NULL;
    for (unsigned i = G_N_ELEMENTS(order); i-- > 0;)
        chain = g_list_prepend(chain, order[i]);
    gtk_container_set_focus_chain(GTK_CONTAINER(f), chain);
    g_list_free(chain);
    g_signal_connect_after(win, "realize", G_CALLBACK(on_realize), NULL);
    lower_labels();
    return win;
}

static gboolean on_delete(GtkWidget* w, GdkEvent* e, gpointer unused) {
    (void)w;
    (void)e;
    (void)unused;
    gtk_main_quit();
    return TRUE;
}

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    gtk_widget_set_default_direction(GTK_TEXT_DIR_LTR);
    GtkSettings* settings = gtk_settings_get_default();
    const double res = gdk_screen_get_resolution(gdk_screen_get_default());
    scale = res > 0 ? lround(res) / 96.0 : 1.0;
    if (scale != 1.0)
        scale_metrics();
    gchar* name = NULL;
    g_object_get(settings, "gtk-font-name", &name, NULL);
    PangoFontDescription* fd = pango_font_description_from_string(name ? name : "Sans 10");
    if (pango_font_description_get_family(fd))
        family = g_strdup(pango_font_description_get_family(fd));
    pango_font_description_free(fd);
    if (name)
        font_name = name;
    PangoFontDescription* dfd = pango_font_description_from_string(font_name);
    const double size = pango_font_description_get_size(dfd) / (double)PANGO_SCALE;
    default_px =
        (int)lround(pango_font_description_get_size_is_absolute(dfd) ? size : size * res / 72.0);
    pango_font_description_free(dfd);
    /* The family that "Sans" stands for. */
    PangoFontDescription* sans = pango_font_description_from_string(family);
    PangoContext* ctx = gdk_pango_context_get();
    PangoFont* f = pango_context_load_font(ctx, sans);
    if (f) {
        PangoFontDescription* real = pango_font_describe(f);
        for (unsigned i = 0; i < G_N_ELEMENTS(known); ++i)
            if (!g_strcmp0(pango_font_description_get_family(real), known[i].family))
                fitted = &known[i];
        pango_font_description_free(real);
        g_object_unref(f);
    }
    g_object_unref(ctx);
    pango_font_description_free(sans);
    gtk_rc_parse_string("style \"floor-calendar\" { GtkCalendar::inner-border = 0 }\n"
                        "class \"GtkCalendar\" style \"floor-calendar\"\n");
    /* The push buttons give their inner border's top and bottom to the caption. */
    gtk_rc_parse_string("style \"floor-button\" { GtkButton::inner-border = {1, 1, 0, 0} }\n"
                        "widget_class \"*.GtkFixed.GtkButton\" style \"floor-button\"\n");
    GdkPixbuf* icon = PIXBUF(icon);
    gtk_window_set_default_icon(icon);
    g_object_unref(icon);

    GtkWidget* main_win = main_window();
    export_window();
    g_signal_connect(main_win, "delete-event", G_CALLBACK(on_delete), NULL);
    gtk_widget_show(main_win);
    gtk_main();
    return 0;
}
