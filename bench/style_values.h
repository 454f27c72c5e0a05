// SPDX-License-Identifier: GPL-3.0-or-later
/* The values of a widget's resolved style that the rc language can set: its class's style
 * properties of a plain type, the thicknesses, the font and the colours. The description module
 * writes them for the program's widgets; the floor compares them with its own, built without
 * any rc of the program's, and sets what differs. Shared by both so that they spell a value
 * alike.
 */
#pragma once
#include <gtk/gtk.h>

/* Appends "\tkey=value" for each value of w's style; the rc text of a value is what the rc
 * language reads back. */
static void style_values(GtkWidget* w, GString* out) {
    gtk_widget_ensure_style(w);
    GtkStyle* st = w->style;
    const char* type = G_OBJECT_TYPE_NAME(w);
    guint n = 0;
    GParamSpec** props = gtk_widget_class_list_style_properties(GTK_WIDGET_GET_CLASS(w), &n);
    for (guint i = 0; i < n; ++i) {
        GParamSpec* p = props[i];
        GValue v = G_VALUE_INIT;
        g_value_init(&v, p->value_type);
        gtk_widget_style_get_property(w, p->name, &v);
        GType t = G_VALUE_TYPE(&v);
        if (t == G_TYPE_INT)
            g_string_append_printf(out, "\t%s::%s=%d", type, p->name, g_value_get_int(&v));
        else if (t == G_TYPE_UINT)
            g_string_append_printf(out, "\t%s::%s=%u", type, p->name, g_value_get_uint(&v));
        else if (t == G_TYPE_BOOLEAN)
            g_string_append_printf(out, "\t%s::%s=%s", type, p->name,
                                   g_value_get_boolean(&v) ? "TRUE" : "FALSE");
        else if (t == G_TYPE_FLOAT)
            g_string_append_printf(out, "\t%s::%s=%.9g", type, p->name, g_value_get_float(&v));
        else if (t == G_TYPE_DOUBLE)
            g_string_append_printf(out, "\t%s::%s=%.17g", type, p->name, g_value_get_double(&v));
        else if (G_TYPE_IS_ENUM(t)) {
            GEnumValue* e =
                g_enum_get_value(G_ENUM_CLASS(g_type_class_peek(t)), g_value_get_enum(&v));
            if (e)
                g_string_append_printf(out, "\t%s::%s=%s", type, p->name, e->value_nick);
        } else if (t == GTK_TYPE_BORDER) {
            const GtkBorder* b = g_value_get_boxed(&v);
            if (b)
                g_string_append_printf(out, "\t%s::%s={ %d, %d, %d, %d }", type, p->name, b->left,
                                       b->right, b->top, b->bottom);
        }
        g_value_unset(&v);
    }
    g_free(props);
    g_string_append_printf(out, "\txthickness=%d\tythickness=%d", st->xthickness, st->ythickness);
    gchar* font = pango_font_description_to_string(st->font_desc);
    g_string_append_printf(out, "\tfont_name=\"%s\"", font);
    g_free(font);
    static const char* states[] = {"NORMAL", "ACTIVE", "PRELIGHT", "SELECTED", "INSENSITIVE"};
    const struct {
        const char* name;
        const GdkColor* c;
    } colours[] = {{"fg", st->fg}, {"bg", st->bg}, {"text", st->text}, {"base", st->base}};
    for (unsigned k = 0; k < G_N_ELEMENTS(colours); ++k)
        for (unsigned s = 0; s < 5; ++s)
            g_string_append_printf(out, "\t%s[%s]=\"#%04x%04x%04x\"", colours[k].name, states[s],
                                   colours[k].c[s].red, colours[k].c[s].green,
                                   colours[k].c[s].blue);
}
