// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// In-process window tests: the real windows on a real X server (tests/xrun), driven through
// their widgets and through key events that GTK handles as if typed.
#include "Turnolia1.hpp"
#include "turnolia2.hpp"
#include "ui/application.hpp"
#include "ui/recent.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace harness {

// Every GLib/GTK warning or critical message seen during the test.
std::vector<std::string>& warnings();

// Creates the application and both windows as the program does, without running its loop.
class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    void StartProgram();
    // Ends the windows as the program's end does and starts them anew in this process.
    void RestartProgram();

    std::unique_ptr<ui::TApplication> app;
    std::string cache_home;          // this test's own data directory (its recent files)
    bool build_later_forms = true;   // the export dialog at once, not when the main window is up
    std::vector<std::string> errors; // messages that would have gone to the error dialog
};

void pump(int ms = 0); // handles events, for at least ms milliseconds
bool pump_until(const std::function<bool()>& done, int timeout_ms = 3000);
void show_and_activate(ui::TForm& form);    // shows the window and gives it the input focus
void give_input_focus(GtkWidget* toplevel); // as a click into the window would, without a WM
void send_key(ui::TForm& form, guint keyval, GdkModifierType state = GdkModifierType(0));
void type_text(ui::TForm& form, const std::string& ascii);
std::string focused(const ui::TForm& form); // name of the control that has the focus, or ""
// The real pointer through the X server (XTEST): moves to a point of widget's own window (x, y
// from its top left), presses or releases the left button there, and handles the events.
void pointer_to(GtkWidget* w, int x, int y);
void pointer_button(bool press);
// Replaces a field's text as a user would: select all, then type.
void retype(ui::TForm& form, ui::TEdit& edit, const std::string& text);
// Presses "Export iCalendar" in the main window; once the dialog is up and active, act runs and
// must close it. False when it did not (a watchdog then closes it, so no test can hang).
bool export_with(std::function<void()> act);

// Once the default error dialog is up, runs look on it and answers it with OK.
void when_error_dialog(std::function<void(GtkWidget* dialog)> look);

// A fresh directory, the current one while it lives (an export writes there); removed with all
// that is in it.
class WorkingDir {
  public:
    WorkingDir();
    ~WorkingDir();
    WorkingDir(const WorkingDir&) = delete;
    WorkingDir& operator=(const WorkingDir&) = delete;
    const std::filesystem::path& path() const { return dir_; }

  private:
    std::filesystem::path dir_, old_;
};

std::string read_file(const std::filesystem::path& p);

// The time_t of a local noon.
std::time_t local_noon(int year, int month, int day);

} // namespace harness
