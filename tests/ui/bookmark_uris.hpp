// SPDX-License-Identifier: GPL-3.0-or-later
// What a recent-files list holds, as GLib's own parser reads it: for tests that check that an
// export keeps the other programs' entries.
#pragma once

#include <glib.h>

#include <set>
#include <string>

namespace test {

// The URIs of a list; empty when it does not parse.
inline std::set<std::string> uris_in(const std::string& bytes) {
    std::set<std::string> uris;
    GBookmarkFile* list = g_bookmark_file_new();
    if (g_bookmark_file_load_from_data(list, bytes.data(), bytes.size(), nullptr)) {
        gchar** all = g_bookmark_file_get_uris(list, nullptr);
        for (gchar** u = all; *u; ++u)
            uris.insert(*u);
        g_strfreev(all);
    }
    g_bookmark_file_free(list);
    return uris;
}

} // namespace test
