// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/accessible.hpp"

#include "ui/glib_ptr.hpp"

#include <vector>

namespace ui {

bool accessibility_active() {
    // Without the module ATK hands out objects that keep nothing; its factory says which.
    static const bool active = !ATK_IS_NO_OP_OBJECT_FACTORY(
        atk_registry_get_factory(atk_get_default_registry(), GTK_TYPE_WIDGET));
    return active;
}

void set_accessible_name(GtkWidget* w, const std::string& name) {
    if (accessibility_active())
        atk_object_set_name(gtk_widget_get_accessible(w), name.c_str());
}

std::string accessible_description(GtkWidget* w) {
    const char* d =
        accessibility_active() ? atk_object_get_description(gtk_widget_get_accessible(w)) : nullptr;
    return d ? d : "";
}

void set_accessible_description(GtkWidget* w, const std::string& description) {
    if (accessibility_active())
        atk_object_set_description(gtk_widget_get_accessible(w), description.c_str());
}

void relate(GtkWidget* from, AtkRelationType relation, GtkWidget* to, AtkRelationType reverse) {
    if (!accessibility_active())
        return;
    AtkObject* a = gtk_widget_get_accessible(from);
    AtkObject* b = gtk_widget_get_accessible(to);
    atk_relation_set_add_relation_by_type(
        GObjectPtr<AtkRelationSet>(atk_object_ref_relation_set(a)).get(), relation, b);
    atk_relation_set_add_relation_by_type(
        GObjectPtr<AtkRelationSet>(atk_object_ref_relation_set(b)).get(), reverse, a);
}

namespace {

using TextAt = gchar* (*)(AtkText*, gint, AtkTextBoundary, gint*, gint*);
enum Where { Before, At, After };

constexpr char kWholeLines[] = "turnolia-whole-lines";

// The text module's own ways, for each accessible type given whole lines.
struct TextWays {
    GType type;
    TextAt before, at, after;
};
std::vector<TextWays>& text_ways() {
    static std::vector<TextWays> ways;
    return ways;
}

const TextWays* ways_of(GType type) {
    for (; type; type = g_type_parent(type))
        for (const TextWays& w : text_ways())
            if (w.type == type)
                return &w;
    return nullptr;
}

// The line before, at or after offset, as the buffer holds it: from its start to the next line's
// (LINE_START) or from the end of the line before to its own end (LINE_END).
gchar* buffer_line(GtkTextBuffer* b, gint offset, Where where, AtkTextBoundary boundary,
                   gint* start, gint* end) {
    GtkTextIter at;
    gtk_text_buffer_get_iter_at_offset(b, &at, offset);
    const gint line = gtk_text_iter_get_line(&at) + (where == Before ? -1 : where == After ? 1 : 0);
    GtkTextIter s, e;
    gtk_text_buffer_get_bounds(b, &s, &e);
    if (line < 0 || line >= gtk_text_buffer_get_line_count(b)) {
        *start = *end = gtk_text_iter_get_offset(line < 0 ? &s : &e);
        return g_strdup("");
    }
    gtk_text_buffer_get_iter_at_line(b, &s, line);
    e = s;
    if (boundary == ATK_TEXT_BOUNDARY_LINE_START) {
        if (!gtk_text_iter_forward_line(&e))
            gtk_text_buffer_get_end_iter(b, &e);
    } else {
        if (!gtk_text_iter_ends_line(&e))
            gtk_text_iter_forward_to_line_end(&e);
        if (line > 0) {
            gtk_text_iter_backward_line(&s); // the line feed before it
            if (!gtk_text_iter_ends_line(&s))
                gtk_text_iter_forward_to_line_end(&s);
        }
    }
    *start = gtk_text_iter_get_offset(&s);
    *end = gtk_text_iter_get_offset(&e);
    return gtk_text_buffer_get_text(b, &s, &e, FALSE);
}

gchar* text_line(Where where, AtkText* text, gint offset, AtkTextBoundary boundary, gint* start,
                 gint* end) {
    GtkWidget* w = GTK_IS_ACCESSIBLE(text) ? GTK_ACCESSIBLE(text)->widget : nullptr;
    const bool whole =
        (boundary == ATK_TEXT_BOUNDARY_LINE_START || boundary == ATK_TEXT_BOUNDARY_LINE_END) && w &&
        GTK_IS_TEXT_VIEW(w) && g_object_get_data(G_OBJECT(w), kWholeLines);
    if (whole)
        return buffer_line(gtk_text_view_get_buffer(GTK_TEXT_VIEW(w)), offset, where, boundary,
                           start, end);
    const TextWays* ways = ways_of(G_OBJECT_TYPE(text));
    const TextAt own = !ways             ? nullptr
                       : where == Before ? ways->before
                       : where == At     ? ways->at
                                         : ways->after;
    if (own)
        return own(text, offset, boundary, start, end);
    *start = *end = 0;
    return nullptr;
}

gchar* text_before(AtkText* t, gint offset, AtkTextBoundary b, gint* start, gint* end) {
    return text_line(Before, t, offset, b, start, end);
}
gchar* text_at(AtkText* t, gint offset, AtkTextBoundary b, gint* start, gint* end) {
    return text_line(At, t, offset, b, start, end);
}
gchar* text_after(AtkText* t, gint offset, AtkTextBoundary b, gint* start, gint* end) {
    return text_line(After, t, offset, b, start, end);
}

} // namespace

void read_lines_whole(GtkWidget* text_view) {
    if (!accessibility_active())
        return;
    // The accessibility module reads a text view's lines as they are shown, and has no setting
    // for it: its type answers for these lines, in the text views marked, and leaves the rest
    // (characters, words, every other text view) to its own ways.
    g_object_set_data(G_OBJECT(text_view), kWholeLines, GINT_TO_POINTER(1));
    AtkObject* a = gtk_widget_get_accessible(text_view);
    const GType type = G_OBJECT_TYPE(a);
    auto* iface =
        static_cast<AtkTextIface*>(g_type_interface_peek(G_OBJECT_GET_CLASS(a), ATK_TYPE_TEXT));
    if (!iface || iface->get_text_at_offset == text_at)
        return;
    text_ways().push_back({type, iface->get_text_before_offset, iface->get_text_at_offset,
                           iface->get_text_after_offset});
    iface->get_text_before_offset = text_before;
    iface->get_text_at_offset = text_at;
    iface->get_text_after_offset = text_after;
}

void announce(GtkWindow* window, const std::string& text) {
    if (!accessibility_active())
        return;
    static const char key[] = "turnolia-announcer";
    auto* w = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), key));
    if (!w) {
        GtkWidget* fixed = gtk_bin_get_child(GTK_BIN(window));
        if (!GTK_IS_FIXED(fixed))
            return;
        // An image without a picture draws nothing; its 1 x 1 pixel at the corner counts as on
        // screen, which a notification must be to be spoken.
        w = gtk_image_new();
        gtk_widget_set_name(w, "Announcer");
        gtk_fixed_put(GTK_FIXED(fixed), w, 0, 0);
        atk_object_set_role(gtk_widget_get_accessible(w), ATK_ROLE_NOTIFICATION);
        g_object_set_data(G_OBJECT(window), key, w);
    }
    // Screen readers speak a notification when it becomes showing: hidden first, so that the
    // same text twice is spoken twice.
    gtk_widget_hide(w);
    atk_object_set_name(gtk_widget_get_accessible(w), text.c_str());
    gtk_widget_show(w);
}

extern "C" {
static gboolean on_focus_key(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer target) {
    gtk_widget_grab_focus(GTK_WIDGET(target));
    return TRUE;
}
}

void focus_key(GtkWindow* window, guint keyval, GdkModifierType mods, GtkWidget* target) {
    // An accelerator, unlike a mnemonic, shows nothing on screen.
    GObjectPtr<GtkAccelGroup> group(gtk_accel_group_new());
    gtk_window_add_accel_group(window, group.get());
    gtk_accel_group_connect(group.get(), keyval, mods, GtkAccelFlags(0),
                            g_cclosure_new(G_CALLBACK(on_focus_key), target, nullptr));
}

} // namespace ui
