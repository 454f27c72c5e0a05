// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application object: toolkit set-up, the windows it owns, the event loop with the default
// error dialog, and the termination request.
#include "ui/fonts.hpp"
#include "ui/form.hpp"

#include <gtk/gtk.h>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// The top of the window layer: it owns the windows, and is the WindowHost of each.
class TApplication : public WindowHost {
  public:
    // Initialises GTK with the command line; GTK takes its own options out of it and ends the
    // process with its own message when no display can be reached.
    TApplication(int& argc, char**& argv);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    void SetScaled(bool on) { scaled_ = on; }
    // Reads the screen's resolution and takes the icon resource as the windows' icon.
    void Initialize(const std::string& icon_resource);

    // Creates the window of class F (which names its layout as F::ClassName) into var. The
    // first one becomes the main window and is built at once. A later one is built once the
    // main window is up, drawn and active, so that it appears without waiting for windows that
    // are hidden anyway; a use that comes sooner builds it first (CreatePendingForms, through
    // the window class's accessor). A missing layout resource fails here either way.
    template <class F> void CreateForm(F*& var) {
        if (forms_.empty()) {
            Build(var);
            return;
        }
        require_layout(F::ClassName);
        // Its texts are fitted now too, while nobody waits for them.
        pending_.push_back([this, &var] {
            Build(var);
            var->FitTexts();
        });
    }
    // Builds the windows still waiting, in the order they were created.
    void CreatePendingForms();
    // The main window is up: the waiting windows are built when the loop is next idle.
    void MainFormIsUp() override;
    TForm* MainForm() const override { return forms_.empty() ? nullptr : forms_.front().get(); }

    // Shows the main window and handles events until termination is requested.
    void Run();

    // Runs a handler; an exception it throws is shown in the default error dialog.
    void Guard(const std::function<void()>& f) noexcept override;
    // The default error dialog: OK returns, Abort ends the process at once with status 0.
    void ShowException(const std::string& message);
    // Replaces the dialog, for tests that must not block on it.
    void SetExceptionHook(std::function<void(const std::string&)> hook) { hook_ = std::move(hook); }

    // Destroys the windows; the clipboard is handed over first.
    void DestroyForms();

  private:
    template <class F> void Build(F*& var) {
        auto form = std::make_unique<F>(*this);
        var = form.get();
        forms_.push_back(std::move(form));
    }

    // Scales GTK's own pixel metrics (scroll bars, check marks, focus lines) with the screen.
    void ScaleMetrics(GtkSettings* settings);
    // Whether the theme draws a check box's (or radio button's) mark at one size whatever the
    // scale (a fixed image): then the mark's width at the theme's box at 96 dpi, else 0.
    int MarksStaySmall(GtkWidget* check) const;

    bool scaled_ = false;
    std::vector<std::unique_ptr<TForm>> forms_;
    std::vector<std::function<void()>> pending_;
    guint pending_source_ = 0;
    std::function<void(const std::string&)> hook_;
};

// The error dialog's text for a message.
std::string error_dialog_text(const std::string& message);

} // namespace ui
