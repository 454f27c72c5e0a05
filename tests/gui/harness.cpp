// SPDX-License-Identifier: GPL-3.0-or-later
#include "harness.hpp"

#include <gdk/gdkkeysyms.h>
#include <gdk/gdkx.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace harness {

std::vector<std::string>& warnings() {
    static std::vector<std::string> w;
    return w;
}

namespace {
void record(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
    if (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR))
        warnings().push_back(std::string(domain ? domain : "") + ": " + message);
    g_log_default_handler(domain, level, message, nullptr);
}
int argc_ = 1;
char arg0_[] = "turnolia";
char* argv0_[] = {arg0_, nullptr};
char** argv_ = argv0_;
} // namespace

void ProgramTest::SetUp() {
    g_log_set_default_handler(record, nullptr);
    // Fitted heights are measured afresh: nothing from another run or test decides them.
    if (cache_home.empty()) {
        char tmpl[] = "/tmp/turnolia-cache-XXXXXX";
        cache_home = mkdtemp(tmpl);
        setenv("XDG_CACHE_HOME", cache_home.c_str(), 1);
    }
    StartProgram();
}

void ProgramTest::StartProgram() {
    app = std::make_unique<ui::TApplication>(argc_, argv_);
    app->SetExceptionHook([this](const std::string& m) { errors.push_back(m); });
    app->SetScaled(true);
    app->Initialize("/turnolia/images/mainicon.png");
    app->CreateForm(Form1);
    app->CreateForm(Form_Export);
    if (build_later_forms)
        app->CreatePendingForms();
}

void ProgramTest::RestartProgram() {
    app->DestroyForms();
    app.reset();
    StartProgram();
}

void ProgramTest::TearDown() {
    app->DestroyForms();
    app.reset();
    std::filesystem::remove_all(cache_home);
    EXPECT_TRUE(warnings().empty()) << warnings().front();
}

void pump(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        if (ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < end);
}

bool pump_until(const std::function<bool()>& done, int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        pump(5);
    }
    return true;
}

void show_and_activate(ui::TForm& form) {
    form.Show();
    GtkWidget* w = GTK_WIDGET(form.Window());
    pump_until([&] { return gtk_widget_get_mapped(w); });
    gdk_flush();
    pump_until([&] {
        give_input_focus(w);
        pump(10);
        return form.Active();
    });
}

void give_input_focus(GtkWidget* toplevel) {
    gdk_error_trap_push();
    XSetInputFocus(GDK_WINDOW_XDISPLAY(toplevel->window), GDK_WINDOW_XID(toplevel->window),
                   RevertToParent, CurrentTime);
    gdk_flush();
    gdk_error_trap_pop();
}

void pointer_to(GtkWidget* w, int x, int y) {
    gint ox = 0, oy = 0;
    gdk_window_get_origin(w->window, &ox, &oy);
    Display* d = GDK_WINDOW_XDISPLAY(w->window);
    XTestFakeMotionEvent(d, -1, ox + x, oy + y, CurrentTime);
    XSync(d, False);
    pump(30);
}

void pointer_button(bool press) {
    Display* d = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    XTestFakeButtonEvent(d, 1, press, CurrentTime);
    XSync(d, False);
    pump(30);
}

void send_key(ui::TForm& form, guint keyval, GdkModifierType state) {
    GdkWindow* win = GTK_WIDGET(form.Window())->window;
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    guint16 code = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_default(), keyval, &keys, &n) && n > 0)
        code = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* ev = gdk_event_new(type);
        ev->key.window = GDK_WINDOW(g_object_ref(win));
        ev->key.send_event = TRUE;
        ev->key.time = GDK_CURRENT_TIME;
        ev->key.state = state;
        ev->key.keyval = keyval;
        ev->key.hardware_keycode = code;
        gtk_main_do_event(ev);
        gdk_event_free(ev);
    }
    pump();
}

void type_text(ui::TForm& form, const std::string& ascii) {
    for (char c : ascii)
        send_key(form, gdk_unicode_to_keyval(static_cast<unsigned char>(c)));
}

std::string focused(const ui::TForm& form) {
    ui::TControl* c = form.FocusedControl();
    return c ? c->Name() : "";
}

void retype(ui::TForm& form, ui::TEdit& edit, const std::string& text) {
    edit.SetFocus();
    gtk_editable_select_region(GTK_EDITABLE(edit.Widget()), 0, -1);
    send_key(form, GDK_BackSpace);
    type_text(form, text);
}

std::time_t local_noon(int year, int month, int day) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

} // namespace harness
