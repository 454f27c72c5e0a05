// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/bookmarks.hpp"

#include "ui/glib_ptr.hpp"

#include <glib.h>

namespace ui::bookmarks {

namespace {

using BookmarkFile = GOwned<GBookmarkFile, g_bookmark_file_free>;

// The list in bytes, parsed; null when it does not parse. No bytes are a list of no entries.
BookmarkFile parsed(const std::string& bytes) {
    // The fresh list is returned as it stands for empty bytes, so an empty file reads as a list of
    // no entries rather than as a parse failure.
    BookmarkFile list(g_bookmark_file_new());
    // Load errors are discarded (no GError); any failure returns null, and the list is freed by
    // its owner on the way out.
    if (!bytes.empty() &&
        !g_bookmark_file_load_from_data(list.get(), bytes.data(), bytes.size(), nullptr))
        return nullptr;
    return list;
}

// Every URI the list holds; n receives the count, so the vector copies exactly n strings out of
// the owned array.
std::vector<std::string> uris_of(GBookmarkFile* list) {
    gsize n = 0;
    const GStrvPtr uris(g_bookmark_file_get_uris(list, &n));
    return std::vector<std::string>(uris.get(), uris.get() + n);
}

// Each application registered on uri in from is registered in to with its exec line, count and
// stamp; one whose info cannot be read is skipped.
void copy_applications(GBookmarkFile* from, GBookmarkFile* to, const char* uri) {
    gsize n = 0;
    const GStrvPtr apps(g_bookmark_file_get_applications(from, uri, &n, nullptr));
    for (gsize i = 0; i < n; ++i) {
        gchar* exec = nullptr;
        unsigned count = 0;
        GDateTime* stamp = nullptr;
        const bool got = g_bookmark_file_get_application_info(from, uri, apps.get()[i], &exec,
                                                              &count, &stamp, nullptr);
        // exec belongs to the caller; held frees it at the end of each pass, whether or not the
        // info was read.
        const GCharPtr held(exec);
        if (got)
            g_bookmark_file_set_application_info(to, uri, apps.get()[i], exec, count, stamp,
                                                 nullptr);
    }
}

// The item at uri as the other program wrote it, into a list that lacks it: what GLib's list
// tells of an item (the dates last, since every change sets the time of change).
void copy_item(GBookmarkFile* from, GBookmarkFile* to, const char* uri) {
    if (const GCharPtr mime{g_bookmark_file_get_mime_type(from, uri, nullptr)})
        g_bookmark_file_set_mime_type(to, uri, mime.get());
    if (const GCharPtr title{g_bookmark_file_get_title(from, uri, nullptr)})
        g_bookmark_file_set_title(to, uri, title.get());
    if (const GCharPtr text{g_bookmark_file_get_description(from, uri, nullptr)})
        g_bookmark_file_set_description(to, uri, text.get());
    gsize n = 0;
    // The groups go over in one call, as one set for the item in to.
    const GStrvPtr groups(g_bookmark_file_get_groups(from, uri, &n, nullptr));
    g_bookmark_file_set_groups(to, uri, const_cast<const gchar**>(groups.get()), n);
    copy_applications(from, to, uri);
    g_bookmark_file_set_is_private(to, uri, g_bookmark_file_get_is_private(from, uri, nullptr));
    if (GDateTime* added = g_bookmark_file_get_added_date_time(from, uri, nullptr))
        g_bookmark_file_set_added_date_time(to, uri, added);
    if (GDateTime* visited = g_bookmark_file_get_visited_date_time(from, uri, nullptr))
        g_bookmark_file_set_visited_date_time(to, uri, visited);
    if (GDateTime* modified = g_bookmark_file_get_modified_date_time(from, uri, nullptr))
        g_bookmark_file_set_modified_date_time(to, uri, modified);
}

// Only items that to lacks are copied, so an item already present there, whoever wrote it, keeps
// what it has.
void copy_items(GBookmarkFile* from, GBookmarkFile* to, const std::vector<std::string>& uris) {
    for (const std::string& uri : uris)
        if (!g_bookmark_file_has_item(to, uri.c_str()))
            copy_item(from, to, uri.c_str());
}

} // namespace

void carry_added(const std::string& before, const std::string& later, Additions& add) {
    // Nothing changes when any of the three fails to parse; add.carried then keeps its bytes.
    // Example: before holds a, later holds a and b, so added is b, copied whole into carried
    // unless carried has b already.
    const BookmarkFile was = parsed(before), is = parsed(later), carried = parsed(add.carried);
    if (!was || !is || !carried)
        return;
    std::vector<std::string> added;
    for (const std::string& uri : uris_of(is.get()))
        if (!g_bookmark_file_has_item(was.get(), uri.c_str()))
            added.push_back(uri);
    copy_items(is.get(), carried.get(), added);
    gsize length = 0;
    // When serialising fails, carried keeps its previous bytes.
    if (const GCharPtr data{g_bookmark_file_to_data(carried.get(), &length, nullptr)})
        add.carried.assign(data.get(), length);
}

std::string with_additions(const std::string& bytes, const Additions& add) {
    const BookmarkFile list = parsed(bytes);
    // An unparsable list yields an empty string, not the unchanged bytes.
    if (!list)
        return "";
    // Setting the mime type creates the item where the list lacks it; our application is then
    // registered on it.
    for (const Entry& e : add.ours) {
        g_bookmark_file_set_mime_type(list.get(), e.uri.c_str(), e.mime_type.c_str());
        g_bookmark_file_add_application(list.get(), e.uri.c_str(), e.app_name.c_str(),
                                        e.exec.c_str());
    }
    // Carried items enter only where the list lacks them; an unparsable carried string adds
    // nothing.
    if (const BookmarkFile carried = parsed(add.carried))
        copy_items(carried.get(), list.get(), uris_of(carried.get()));
    gsize length = 0;
    const GCharPtr data(g_bookmark_file_to_data(list.get(), &length, nullptr));
    return data ? std::string(data.get(), length) : "";
}

bool holds(const std::string& bytes, const Additions& add) {
    const BookmarkFile list = parsed(bytes);
    // Empty or unparsable bytes start all as false, so an empty file never holds the additions,
    // even when ours and carried are both empty.
    bool all = list && !bytes.empty();
    for (const Entry& e : add.ours)
        all = all && g_bookmark_file_has_application(list.get(), e.uri.c_str(), e.app_name.c_str(),
                                                     nullptr);
    const BookmarkFile carried = parsed(add.carried);
    // An unparsable carried string gives no items to check.
    for (const std::string& uri : carried ? uris_of(carried.get()) : std::vector<std::string>{})
        all = all && g_bookmark_file_has_item(list.get(), uri.c_str());
    return all;
}

} // namespace ui::bookmarks
