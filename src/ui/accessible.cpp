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

} // namespace ui
