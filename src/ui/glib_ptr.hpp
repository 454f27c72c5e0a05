// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one way this layer holds what GLib, GObject and Pango hand out: a unique_ptr whose deleter
// is the matching free or unref function.
#include <glib-object.h>

#include <memory>

namespace ui {

template <auto Free> struct GFree {
    template <class T> void operator()(T* p) const {
        if (p)
            Free(p);
    }
};

template <class T, auto Free> using GOwned = std::unique_ptr<T, GFree<Free>>;

template <class T> using GObjectPtr = GOwned<T, g_object_unref>;
using GCharPtr = GOwned<gchar, g_free>;
using GErrorPtr = GOwned<GError, g_error_free>;
using GBytesPtr = GOwned<GBytes, g_bytes_unref>;
using GStrvPtr = GOwned<gchar*, g_strfreev>;

} // namespace ui
