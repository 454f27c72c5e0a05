#include "ui/application.hpp"

#include "ui/clipboard.hpp"
#include "ui/images.hpp"

#include <glib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace ui {

TApplication* TApplication::instance_ = nullptr;

TApplication::TApplication(int& argc, char**& argv) {
    gtk_init(&argc, &argv);
    instance_ = this;
}

TApplication::~TApplication() {
    DestroyForms();
    instance_ = nullptr;
}

TApplication& TApplication::Instance() { return *instance_; }

void TApplication::Initialize(const std::string& icon_resource) {
    GtkSettings* settings = gtk_settings_get_default(); // the resolution is unknown before this
    const double res = gdk_screen_get_resolution(gdk_screen_get_default());
    // An X screen's resolution comes from its size in millimetres, e.g. 95.98 for 96.
    dpi_ = res > 0 ? static_cast<int>(std::lround(res)) : 96;
    scale_ = scaled_ ? dpi_ / 96.0 : 1.0;
    if (scale_ != 1.0) {
        // Check and radio marks have a fixed pixel size in GTK; scale them with the rest.
        const std::string rc = "style \"turnolia-scaled\" { GtkCheckButton::indicator-size = " +
                               std::to_string(Scaled(13)) + " }\nclass \"GtkCheckButton\" style \"turnolia-scaled\"\n";
        gtk_rc_parse_string(rc.c_str());
    }

    gchar* font_name = nullptr;
    g_object_get(settings, "gtk-font-name", &font_name, nullptr);
    PangoFontDescription* fd = pango_font_description_from_string(font_name ? font_name : "Sans 10");
    g_free(font_name);
    if (const char* fam = pango_font_description_get_family(fd))
        font_family_ = fam;
    const double size = pango_font_description_get_size(fd) / static_cast<double>(PANGO_SCALE);
    const double px = pango_font_description_get_size_is_absolute(fd) ? size : size * res / 72.0;
    default_font_px_ = px > 0 ? static_cast<int>(std::lround(px)) : Scaled(13);
    pango_font_description_free(fd);

    if (!icon_resource.empty()) {
        Pixbuf icon = load_pixbuf(icon_resource);
        gtk_window_set_default_icon(icon.get());
    }
}

int TApplication::Scaled(int v) const { return static_cast<int>(std::lround(v * scale_)); }

void TApplication::Run() {
    if (TForm* main = MainForm())
        main->Show();
    // Termination is looked at between two events: a handler that asks for it runs to its end.
    while (!terminated_)
        gtk_main_iteration();
}

void TApplication::ProcessMessages() {
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
}

void TApplication::Guard(const std::function<void()>& f) noexcept {
    try {
        f();
    } catch (const std::exception& e) {
        ShowException(e.what());
    } catch (...) {
        ShowException("Unknown error");
    }
}

std::string error_dialog_text(const std::string& message) {
    std::string text = message;
    if (text.empty() || text.back() != '.')
        text += '.';
    return text + "\n\nPress OK to ignore and risk data corruption.\nPress Abort to kill the program.";
}

void TApplication::ShowException(const std::string& message) {
    if (hook_) {
        hook_(message);
        return;
    }
    enum { kAbort = 1 };
    GtkWindow* parent = nullptr;
    for (auto& f : forms_)
        if (gtk_widget_get_visible(GTK_WIDGET(f->Window())))
            parent = f->Window();
    GtkWidget* dlg = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                            GTK_BUTTONS_NONE, "%s", error_dialog_text(message).c_str());
    gtk_widget_set_name(dlg, "ErrorDialog");
    gtk_window_set_title(GTK_WINDOW(dlg), g_get_prgname() ? g_get_prgname() : "turnolia");
    gtk_dialog_add_button(GTK_DIALOG(dlg), "OK", GTK_RESPONSE_OK);
    gtk_dialog_add_button(GTK_DIALOG(dlg), "Abort", kAbort);
    gtk_dialog_set_default_response(GTK_DIALOG(dlg), GTK_RESPONSE_OK);
    const gint r = gtk_dialog_run(GTK_DIALOG(dlg));
    gtk_widget_destroy(dlg);
    if (r == kAbort) {
        std::fflush(nullptr);
        _exit(0);
    }
}

void TApplication::DestroyForms() {
    if (!forms_.empty())
        Clipboard().Store();
    // Later windows first: the main window goes last.
    while (!forms_.empty())
        forms_.pop_back();
}

} // namespace ui
