// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/accessible.hpp"

#include "ui/glib_ptr.hpp"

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
