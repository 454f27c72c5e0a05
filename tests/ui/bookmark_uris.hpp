// SPDX-License-Identifier: GPL-3.0-or-later
// What a recent-files list holds, as GLib's own parser reads and writes it: for tests that check
// that an export keeps the other programs' entries.
#pragma once

#include <glib.h>

#include <set>
#include <string>
#include <vector>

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

// Another program's list of these URIs, as bytes, written by GLib as that program would.
inline std::string list_of(const std::vector<std::string>& uris, const char* mime_type,
                           const char* program, const char* exec) {
    GBookmarkFile* list = g_bookmark_file_new();
    for (const std::string& uri : uris) {
        g_bookmark_file_set_mime_type(list, uri.c_str(), mime_type);
        g_bookmark_file_add_application(list, uri.c_str(), program, exec);
    }
    gsize length = 0;
    gchar* data = g_bookmark_file_to_data(list, &length, nullptr);
    std::string bytes(data, length);
    g_free(data);
    g_bookmark_file_free(list);
    return bytes;
}

} // namespace test
