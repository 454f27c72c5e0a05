// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A window built from its layout resource: a GTK toplevel holding the controls at their designed
// places, with handlers bound by name from a table the window class owns. It knows the program
// that shows it only as a WindowHost, and gives its controls a ControlContext.
#include "ui/controls.hpp"
#include "ui/fonts.hpp"
#include "ui/layout.hpp"
#include "ui/scaling.hpp"

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace ui {

class TForm;

// What a window needs of the program that shows it (the application).
class WindowHost {
  public:
    // The screen's scale (the design's where the program does not scale).
    const Scaling& ScreenScale() const { return scale_; }
    // The screen's resolution in dots per inch.
    int Dpi() const { return dpi_; }
    // The desktop's default font, which the controls' fonts are made from.
    DesktopFont& Font() { return font_; }
    // Runs a handler; an exception it throws is shown in the default error dialog.
    virtual void Guard(const std::function<void()>& f) noexcept = 0;
    // The first window, and its being up (drawn and active): what waited for it may follow.
    virtual TForm* MainForm() const = 0;
    virtual void MainFormIsUp() = 0;
    // Asks the event loop to end once the handler that asks has returned.
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }

  protected:
    WindowHost() = default;
    ~WindowHost() = default;
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    Scaling scale_;
    int dpi_ = 96;
    DesktopFont font_;
    bool terminated_ = false;
};

using HandlerTable = std::vector<std::pair<std::string, Handler>>;

// Builds the table entry for a member handler: {"BitBtn_StartClick", bind(this, &TForm1::...)}.
template <class Form> Handler bind(Form* form, void (Form::*method)(TObject*)) {
    return [form, method](TObject* sender) { (form->*method)(sender); };
}

class TForm : public TObject {
  public:
    TForm(WindowHost& host, std::string_view class_name, HandlerTable handlers);
    // From a layout at hand rather than the compiled-in one of the class.
    TForm(WindowHost& host, Layout layout, HandlerTable handlers);
    ~TForm() override;
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    const std::string& Name() const { return layout_.form.name; }
    // The window as designed: place, size at 96 dpi, caption.
    const FormRow& Design() const { return layout_.form; }
    GtkWindow* Window() const { return GTK_WINDOW(window_); }
    WindowHost& Host() const { return host_; }

    void Show();
    void Hide();
    // Shows the window modally and runs a nested loop until it is closed; returns the result.
    int ShowModal();
    void SetModalResult(int r) { modal_result_ = r; }
    int ModalResult() const { return modal_result_; }
    bool Active() const;

    // The control of that name and kind; throws when there is none.
    template <class C> C& Find(std::string_view name) const {
        for (auto& c : controls_)
            if (c->Name() == name) {
                if (auto p = dynamic_cast<C*>(c.get()))
                    return *p;
                throw std::runtime_error(Name() + "." + std::string(name) + " is not a " +
                                         typeid(C).name());
            }
        throw std::runtime_error("window " + Name() + " has no control " + std::string(name));
    }
    const std::vector<std::unique_ptr<TControl>>& Controls() const { return controls_; }
    TControl* ControlOf(GtkWidget* w) const;
    TControl* FocusedControl() const;
    // The controls that Tab visits, in tab order (each one's own focus rules still apply).
    std::vector<TControl*> TabOrder() const;

    // The screen's scale, or less where the window would not fit the work area at it.
    const Scaling& WindowScale() const { return context_.scale; }
    // Fits every control's font to its room, once; captions set later are fitted as they come.
    void FitTexts();
    // Whether the fonts have been fitted yet (at the first showing, or when built later).
    bool TextsFitted() const { return texts_fitted_; }
    // Sets every member of the group at the largest height at which all of them fit.
    void FitGroup(const std::string& group);
    // The members of a fit group, in layout order.
    const std::vector<TControl*>& GroupMembers(const std::string& group) const;

  private:
    // Building the window, in this order.
    void Build();
    void CreateWindow();
    void CreateControls();
    void Place(TControl& c);
    void TieLabels();
    void SetFocusChain();
    void SetRooms();
    void MakeFitGroups();
    void ConnectSignals();

    std::unique_ptr<TControl> MakeControl(const ControlRow& row) const;
    // Sets the control's font at its fitted height; a member of a fit group takes its group's.
    void ApplyFont(TControl& c);
    void CaptionChanged(TControl& c);
    // The texts of a group's row stand on the baseline of the row's label (once the fonts are
    // set again: a caption set later).
    void AlignBaselines();
    void BindAll(HandlerTable handlers);
    // The control a layout key names; throws naming the file, group and key.
    TControl& Named(const ControlRow& row, std::string_view key, const std::string& name,
                    bool needs_focus) const;
    void OnRealize();
    void OnActiveChanged();
    void OnSetFocus(GtkWidget* next);
    bool OnKeyPress(GdkEventKey* ev);
    bool OnDelete();
    void WaitUntilGone(const TForm* next);
    void OnExpose();
    void OnAllocated();
    void AnnounceUp();

    friend struct FormSignals;

    WindowHost& host_;
    Layout layout_;
    ControlContext context_; // the controls hold on to it
    GtkWidget* window_ = nullptr;
    GtkWidget* fixed_ = nullptr;
    std::vector<std::unique_ptr<TControl>> controls_;
    std::map<std::string, Handler> form_events_;
    std::map<std::string, std::vector<TControl*>> fit_groups_;
    // A group's members that stand on one row, the label they align to first.
    std::vector<std::vector<TControl*>> rows_;
    TControl* default_button_ = nullptr;
    bool shown_once_ = false;
    bool texts_fitted_ = false;
    bool align_pending_ = false; // the texts of rows are aligned at the next allocation
    bool activated_once_ = false;
    bool exposed_once_ = false;
    bool was_active_ = false;
    bool modal_ = false;
    bool unmap_pending_ = false; // hidden, and the X server's unmap not yet seen
    int modal_result_ = mrNone;
};

} // namespace ui
