// SPDX-License-Identifier: GPL-3.0-or-later
#include "harness.hpp"

#include <X11/extensions/XTest.h>
#include <gdk/gdkkeysyms.h>
#include <gdk/gdkx.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace harness {

// A function-local static, so the list exists before any test and is shared by all tests in the
// process. record fills it and TearDown requires it to be empty.
std::vector<std::string>& warnings() {
    static std::vector<std::string> w;
    return w;
}

namespace {
// Keeps warnings, criticals and errors from any domain as "domain: message". Every message then
// still goes to GLib's default handler, so it is also printed.
void record(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
    if (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR))
        warnings().push_back(std::string(domain ? domain : "") + ": " + message);
    g_log_default_handler(domain, level, message, nullptr);
}
// Static storage, so the argument vector outlives every TApplication built from it.
int argc_ = 1;
char arg0_[] = "turnolia";
char* argv0_[] = {arg0_, nullptr};
char** argv_ = argv0_;
} // namespace

void ProgramTest::SetUp() {
    // Installed before the program starts, so messages logged during start-up are caught too.
    g_log_set_default_handler(record, nullptr);
    // Exports list their files among the recent files: in this test's list, gone with it.
    if (cache_home.empty()) {
        char tmpl[] = "/tmp/turnolia-data-XXXXXX";
        cache_home = mkdtemp(tmpl);
        setenv("XDG_DATA_HOME", (cache_home + "/data").c_str(), 1);
    }
    StartProgram();
}

void ProgramTest::StartProgram() {
    app = std::make_unique<ui::TApplication>(argc_, argv_);
    // The hook is set before Initialize and form creation, so exceptions raised from then on land
    // in errors.
    app->SetExceptionHook([this](const std::string& m) { errors.push_back(m); });
    app->SetScaled(true);
    app->Initialize("/turnolia/images/mainicon.png");
    app->CreateForm(Form1);
    app->CreateForm(Form_Export);
    // Further forms are built only when the fixture asks for them.
    if (build_later_forms)
        app->CreatePendingForms();
}

// Forms are destroyed before the application is released, as in TearDown.
void ProgramTest::RestartProgram() {
    app->DestroyForms();
    app.reset();
    StartProgram();
}

void ProgramTest::TearDown() {
    app->DestroyForms();
    app.reset();
    // An entry still being added to the recent files would make the directory again.
    EXPECT_TRUE(ui::finish_recent_files(std::chrono::seconds(10)));
    std::filesystem::remove_all(cache_home);
    // Checked last, so warnings logged during teardown also fail the test.
    EXPECT_TRUE(warnings().empty()) << warnings().front();
}

// Handles every pending event without blocking, then sleeps 5 ms, until ms have passed. With ms 0
// it drains once and returns. pump(30) runs about six rounds.
void pump(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        if (ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < end);
}

// done is tested before any pumping, so a condition that already holds returns true at once. The
// deadline is checked only between 5 ms pumps.
bool pump_until(const std::function<bool()>& done, int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        pump(5);
    }
    return true;
}

// Waits until the window is mapped before asking for focus, then keeps asking until the form
// reports itself active. Neither wait's result is checked, so on timeout this simply returns.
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
    // The trap catches the X error XSetInputFocus raises for a window that is not viewable.
    // gdk_flush before the pop lets that error arrive while the trap is still in place.
    gdk_error_trap_push();
    XSetInputFocus(GDK_WINDOW_XDISPLAY(toplevel->window), GDK_WINDOW_XID(toplevel->window),
                   RevertToParent, CurrentTime);
    gdk_flush();
    gdk_error_trap_pop();
}

void pointer_to(GtkWidget* w, int x, int y) {
    gint ox = 0, oy = 0;
    // Adds the window's screen origin to the widget-relative point. Screen -1 makes XTest use the
    // current screen.
    gdk_window_get_origin(w->window, &ox, &oy);
    Display* d = GDK_WINDOW_XDISPLAY(w->window);
    XTestFakeMotionEvent(d, -1, ox + x, oy + y, CurrentTime);
    XSync(d, False);
    pump(30);
}

void pointer_button(bool press) {
    Display* d = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    // Button 1 is pressed when press is true and released when false. XSync delivers the fake
    // event before pumping lets GTK handle it.
    XTestFakeButtonEvent(d, 1, press, CurrentTime);
    XSync(d, False);
    pump(30);
}

// Builds a press and a release by hand and hands them straight to GTK's dispatcher, not through X,
// so the form's window needs no input focus. The keycode is the first one the keymap lists for
// keyval, or 0 if there is none.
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
        // Each event holds its own reference to the window, which gdk_event_free releases.
        ev->key.window = GDK_WINDOW(g_object_ref(win));
        ev->key.send_event = TRUE;
        ev->key.time = GDK_CURRENT_TIME;
        ev->key.state = state;
        ev->key.keyval = keyval;
        ev->key.hardware_keycode = code;
        gtk_main_do_event(ev);
        gdk_event_free(ev);
    }
    // Lets handlers set off by the key run before the next key is sent.
    pump();
}

void type_text(ui::TForm& form, const std::string& ascii) {
    // Each byte becomes one key on its own, so only ASCII types as written. A byte of a multi-byte
    // UTF-8 character would turn into a separate Latin-1 key.
    for (char c : ascii)
        send_key(form, gdk_unicode_to_keyval(static_cast<unsigned char>(c)));
}

std::string focused(const ui::TForm& form) {
    ui::TControl* c = form.FocusedControl();
    // Empty when no control has the focus.
    return c ? c->Name() : "";
}

void retype(ui::TForm& form, ui::TEdit& edit, const std::string& text) {
    edit.SetFocus();
    // Selecting everything and deleting it with BackSpace lets the field see a deletion followed
    // by typed keys, as a user's edits would be seen. Empty text leaves the field empty.
    gtk_editable_select_region(GTK_EDITABLE(edit.Widget()), 0, -1);
    send_key(form, GDK_BackSpace);
    type_text(form, text);
}

// Button_Export.Click runs the dialog's modal loop and returns only when it ends. A 20 ms timer
// waits until the dialog is visible and active, then runs act inside the loop once. An 8 second
// watchdog cancels the dialog instead. The result is true only when act ran and the watchdog did
// not fire.
bool export_with(std::function<void()> act) {
    struct Ctx {
        std::function<void()> act;
        bool done = false, stuck = false;
    } ctx{std::move(act)};
    g_timeout_add(
        20,
        [](gpointer p) -> gboolean {
            auto* c = static_cast<Ctx*>(p);
            GtkWidget* dialog = GTK_WIDGET(Form_Export->Window());
            if (!gtk_widget_get_visible(dialog))
                return TRUE;
            // Focus is requested until the dialog is active, so act works on an active dialog, as
            // a user would.
            if (!Form_Export->Active()) {
                give_input_focus(dialog);
                return TRUE;
            }
            c->act();
            c->done = true;
            return FALSE;
        },
        &ctx);
    const guint watchdog = g_timeout_add(
        8000,
        [](gpointer p) -> gboolean {
            Form_Export->SetModalResult(ui::mrCancel);
            static_cast<Ctx*>(p)->stuck = true;
            return FALSE;
        },
        &ctx);
    Form1->Button_Export.Click();
    g_source_remove(watchdog);
    pump();
    return ctx.done && !ctx.stuck;
}

void when_error_dialog(std::function<void(GtkWidget* dialog)> look) {
    // Kept on the heap because the timer outlives this call. It is deleted once a message dialog
    // has been found and answered.
    auto* pending = new std::function<void(GtkWidget*)>(std::move(look));
    g_timeout_add(
        20,
        [](gpointer p) -> gboolean {
            auto* on_found = static_cast<std::function<void(GtkWidget*)>*>(p);
            GtkWidget* found = nullptr;
            // Takes the first visible message dialog among all toplevels. Until one appears, the
            // timer keeps polling every 20 ms.
            GList* tops = gtk_window_list_toplevels();
            for (GList* l = tops; l && !found; l = l->next)
                if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
                    found = GTK_WIDGET(l->data);
            g_list_free(tops);
            if (!found)
                return TRUE;
            (*on_found)(found);
            gtk_dialog_response(GTK_DIALOG(found), GTK_RESPONSE_OK); // OK: back to the window
            delete on_found;
            return FALSE;
        },
        pending);
}

// The old directory is remembered before changing into a new unique one under /tmp, so the
// destructor can return to it.
WorkingDir::WorkingDir() : old_(std::filesystem::current_path()) {
    char tmpl[] = "/tmp/turnolia-test-XXXXXX";
    dir_ = mkdtemp(tmpl);
    std::filesystem::current_path(dir_);
}

WorkingDir::~WorkingDir() {
    // Returns to the old directory before removing the temporary one. The error_code form keeps a
    // failed removal from throwing out of the destructor.
    std::filesystem::current_path(old_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

std::string read_file(const std::filesystem::path& p) {
    // Reads the whole file as bytes; a file that cannot be opened gives an empty string.
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// For 2026, 3, 15: tm_year 126, tm_mon 2, tm_mday 15, 12:00. tm_isdst -1 lets mktime decide on
// daylight saving time. Noon is far enough from midnight that a one-hour shift cannot change the
// day.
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
