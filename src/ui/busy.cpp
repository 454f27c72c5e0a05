// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/busy.hpp"

#include <atomic>
#include <exception>
#include <thread>

namespace ui {

namespace {

// Takes the input of every window of the program while it lives, as a modal window does,
// so that nothing the user does reaches a handler before the work has ended.
class InputHeld {
  public:
    InputHeld() : shield_(gtk_invisible_new()) { gtk_grab_add(shield_); }
    InputHeld(const InputHeld&) = delete;
    InputHeld& operator=(const InputHeld&) = delete;
    ~InputHeld() {
        gtk_grab_remove(shield_);
        gtk_widget_destroy(shield_);
    }

  private:
    GtkWidget* shield_;
};

// Shows the busy pointer over window while it lives, once show() was called.
class BusyPointer {
  public:
    explicit BusyPointer(GtkWindow* window) : window_(window) {}
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
    ~BusyPointer() {
        if (shown_ && GTK_WIDGET(window_)->window)
            gdk_window_set_cursor(GTK_WIDGET(window_)->window, nullptr);
    }
    void show() {
        GdkWindow* w = GTK_WIDGET(window_)->window;
        if (shown_ || !w)
            return;
        GdkCursor* watch = gdk_cursor_new_for_display(gdk_drawable_get_display(w), GDK_WATCH);
        gdk_window_set_cursor(w, watch);
        gdk_cursor_unref(watch);
        gdk_flush();
        shown_ = true;
    }

  private:
    GtkWindow* window_;
    bool shown_ = false;
};

} // namespace

void RunWhileBusy(GtkWindow* window, const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::exception_ptr failed;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failed = std::current_exception();
        }
        done = true;
        g_main_context_wakeup(nullptr); // the loop below is waiting for an event
    });
    {
        const InputHeld held;
        BusyPointer pointer(window);
        bool due = false;
        const guint timer = g_timeout_add(
            static_cast<guint>(busy_pointer_after.count()),
            [](gpointer p) {
                *static_cast<bool*>(p) = true;
                return FALSE;
            },
            &due);
        while (!done) {
            g_main_context_iteration(nullptr, TRUE);
            if (due && !done)
                pointer.show();
        }
        if (!due)
            g_source_remove(timer);
    }
    worker.join();
    if (failed)
        std::rethrow_exception(failed);
}

} // namespace ui
