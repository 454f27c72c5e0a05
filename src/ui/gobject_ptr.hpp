#pragma once
// Holds one reference to a GObject and drops it when it goes.
#include <glib-object.h>

#include <memory>

namespace ui {

struct GObjectUnref {
    void operator()(gpointer p) const {
        if (p)
            g_object_unref(p);
    }
};
template <class T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

} // namespace ui
