// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/recent.hpp"

#include "ui/glib_ptr.hpp"

#include <gtk/gtk.h>

namespace ui {

namespace {

extern "C" void note_warning(const gchar*, GLogLevelFlags, const gchar*, gpointer failed) {
    *static_cast<bool*>(failed) = true;
}

// GTK's recent manager tells of a list it cannot read or write only with a warning on standard
// error, and has no error to return: for as long as it works here, its warnings are taken as
// the failure they report.
class QuietGtkWarnings {
  public:
    explicit QuietGtkWarnings(bool& failed)
        : id_(g_log_set_handler("Gtk", G_LOG_LEVEL_WARNING, note_warning, &failed)) {}
    ~QuietGtkWarnings() { g_log_remove_handler("Gtk", id_); }
    QuietGtkWarnings(const QuietGtkWarnings&) = delete;
    QuietGtkWarnings& operator=(const QuietGtkWarnings&) = delete;

  private:
    guint id_;
};

} // namespace

bool add_recent_file(const std::string& path, const char* mime_type) {
    const GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    const char* app_name = g_get_application_name(); // the program's name unless one was set
    const char* exec = g_get_prgname();
    if (!uri || !app_name || !exec)
        return false;
    // A new account may have no data directory yet, and GTK makes none. Where the name is taken
    // by a file, this fails and the list is left alone.
    const char* data_dir = g_get_user_data_dir();
    if (g_mkdir_with_parents(data_dir, 0700) != 0)
        return false;
    const GCharPtr file(g_build_filename(data_dir, "recently-used.xbel", nullptr));

    bool failed = false;
    const QuietGtkWarnings quiet(failed);
    bool added = false;
    {
        // A manager of its own writes the list when it is released, at the end of this block.
        // The default one writes from a timeout a quarter of a second later: past the scope of
        // the handler, and not at all when the program ends first.
        const GObjectPtr<GtkRecentManager> manager(GTK_RECENT_MANAGER(
            g_object_new(GTK_TYPE_RECENT_MANAGER, "filename", file.get(), nullptr)));
        GtkRecentData data{};
        data.mime_type = const_cast<gchar*>(mime_type);
        data.app_name = const_cast<gchar*>(app_name);
        data.app_exec = const_cast<gchar*>(exec);
        added = gtk_recent_manager_add_full(manager.get(), uri.get(), &data);
    }
    return added && !failed;
}

} // namespace ui
