// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The controls the windows are built from, each a thin, non-owning wrapper over its GTK widget
// (the form's GTK window owns the widgets). Captions use "&" for the access key. A control
// knows its row and what its window gives it (ControlContext), not the window itself.
#include "ui/fit.hpp"
#include "ui/fonts.hpp"
#include "ui/layout.hpp"
#include "ui/scaling.hpp"

#include <gtk/gtk.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class TControl;

// Anything that can be the sender of an event.
class TObject {
  public:
    virtual ~TObject() = default;
};

using Handler = std::function<void(TObject* sender)>;

// How a modal showing ended: a button's ModalResult, or the window closed.
enum ModalResult { mrNone = 0, mrOK = 1, mrCancel = 2 };

// What a window gives each of its controls: the screen's scale and resolution, the desktop's
// font, and where what happens in the control goes. It outlives the controls.
struct ControlContext {
    Scaling scale;        // the window's: the screen's, or less where it would not fit
    Scaling screen_scale; // the screen's
    int dpi = 96;         // the screen's resolution, for a font given in points
    DesktopFont* font = nullptr;
    // Runs a handler of the program; what it throws goes to the default error dialog.
    std::function<void(const std::function<void()>&)> guard;
    // A caption was set: its text is fitted again, where the window's texts are fitted already.
    std::function<void(TControl&)> caption_changed;
    // A button with a modal result was pressed: a modal showing of the window ends with it.
    std::function<void(int result)> modal_result;
};

class TControl : public TObject {
  public:
    TControl(const ControlContext& context, const ControlRow& row);
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;

    const std::string& Name() const { return row_.name; }
    const ControlRow& Row() const { return row_; }

    GtkWidget* Widget() const { return widget_; }     // placed on the form
    GtkWidget* FocusWidget() const { return focus_; } // takes the keyboard focus
    // What assistive technology reads as the control: the widget that takes the focus.
    GtkWidget* AccessibleWidget() const { return focus_ ? focus_ : widget_; }
    bool Contains(GtkWidget* w) const;

    bool Enabled() const;
    virtual void SetEnabled(bool on);
    bool Visible() const;
    virtual void SetVisible(bool on);
    void SetFocus();

    // Binds an event of the layout ("OnClick") to a handler; the layout has checked that the
    // kind has the event.
    void Bind(const std::string& event, Handler h) { handlers_[event] = std::move(h); }
    void Fire(const std::string& event);
    void Unbind() { handlers_.clear(); }

    // Whether it shows a text in a font of its own (an image has none).
    bool HasFont() const { return font_target_ != nullptr; }
    // The largest height at which this control's text alone fits, at most the designed one.
    virtual int OwnFit();
    // Shows the text at that height.
    void SetFontPx(int px);
    // Width the text may take when the control sizes itself, at 96 dpi (0 = its designed width).
    // `before_control`: a control, not the window's edge, ends the room on the right.
    void SetRoom(int width96, bool before_control) {
        room96_ = width96;
        before_control_ = before_control;
    }
    // Where the window ends below it, at 96 dpi: a label that sizes itself grows no further.
    void SetBottom(int bottom96) { bottom96_ = bottom96; }
    int FontHeightInUse() const { return font_px_in_use_; }
    // The height the fit chose at 96 dpi, of which the one in use is the scaled (0: not fitted).
    int FittedPx96() const { return fitted_px96_; }
    void SetFittedPx96(int px) { fitted_px96_ = px; }
    int DesignedFontPx() const;
    int DesignedFontPx96() const;
    // Whether its text is set smaller where it does not fit.
    virtual bool Shrinks() const { return true; }
    // Its text, frame and room at 96 dpi, for the fit.
    virtual fit::Member FitMember();
    // How FitMember shapes the text: at a pixel height on this screen (0: the desktop font's),
    // and in the normal weight where a bold text's height is first guessed.
    void ShapeAt(int px, bool normal) { shape_ = {px, normal}; }
    // Whether the text fits its room at that height on this screen (measured), and, for a label
    // that sizes itself, is no wider than its 96-dpi width times the scale and 2 px, so that
    // what stands beside and below it keeps its look (hinting makes a text relatively wider at
    // one height than at another).
    bool FitsAt(int px);
    // Where its text's baseline stands in the window (-1: no text), and moving it by some
    // pixels within the control's box, so that the texts of a row stand on one line (how far
    // it moved: less where the box has no more room).
    virtual int TextBaseline() const { return -1; }
    virtual int MoveTextBaseline(int) { return 0; }
    // Sets the font at that height and measures how far the control then overflows its room
    // (1 or less: it fits).
    double OverflowAt(int px);

  protected:
    void Init(GtkWidget* outer, GtkWidget* focus, GtkWidget* font_target);
    // The font shown has been set.
    virtual void FontChanged() {}
    // The control's natural size over its room with the font in use.
    virtual double Overflow() const;
    int Room() const;
    void UseFont(int px);

    const ControlContext& context_;
    ControlRow row_;
    GtkWidget* widget_ = nullptr;
    GtkWidget* focus_ = nullptr;
    GtkWidget* font_target_ = nullptr;
    int room96_ = 0;
    int bottom96_ = 0; // 0: unbounded
    bool before_control_ = false;
    int font_px_in_use_ = 0;
    int fitted_px96_ = 0;
    fit::TextMetrics text_; // as shaped for the last fit
    struct {
        int px = 0;
        bool normal = false;
    } shape_;
    std::map<std::string, Handler> handlers_;
};

class TEdit : public TControl {
  public:
    TEdit(const ControlContext& context, const ControlRow& row);
    std::string Text() const;
    void SetText(const std::string& text);

    bool Shrinks() const override { return false; } // the user's text scrolls
    int TextBaseline() const override;
    int MoveTextBaseline(int delta) override;
};

class TMemo : public TControl {
  public:
    TMemo(const ControlContext& context, const ControlRow& row);
    // The lines joined by single line feeds, also where a paste brought CR LF or CR.
    std::string Text() const;
    void SetText(const std::string& text);
    // Caret before the first character, nothing selected, scrolled to the top.
    void CaretToStart();
    // Caret before the first character, selection to the end, scrolled to the top.
    void SelectAll();
    GtkTextView* View() const { return GTK_TEXT_VIEW(focus_); }
    bool WantReturns() const { return row_.want_returns; }

    bool Shrinks() const override { return false; } // wraps instead

  protected:
    // At a scale its inset and line pitch are the 96-dpi ones times the scale: a larger text's
    // line is relatively lower (hinting), which would show fewer lines whole than at 96 dpi.
    void FontChanged() override;
};

// Base of the controls that carry a caption in a GTK label.
class TCaptioned : public TControl {
  public:
    using TControl::TControl;
    std::string Caption() const { return caption_; }
    void SetCaption(const std::string& caption);

  protected:
    GtkWidget* label_ = nullptr;
    std::string caption_;
    TControl* describes_ = nullptr; // whose description the caption is
};

class TLabel : public TCaptioned {
  public:
    TLabel(const ControlContext& context, const ControlRow& row);
    // The label says what control is: its text names it, and it takes the control's focus.
    void LabelFor(TControl& control);
    // The label's text, now and after every change, is control's description.
    void DescriptionFor(TControl& control);
    int TextBaseline() const override;
    int MoveTextBaseline(int delta) override;

    // A label that sizes itself stays above the window's bottom edge too.
    fit::Member FitMember() override;

  protected:
    // A shrunk text keeps the baseline its designed height would have.
    void FontChanged() override;
    double Overflow() const override;
};

class TButton : public TCaptioned {
  public:
    TButton(const ControlContext& context, const ControlRow& row);
    void Click();
    int ModalResult() const { return row_.modal_result; }
    // Ends a modal showing of its window with its modal result.
    void EndModal() { context_.modal_result(row_.modal_result); }

    // A push button's height is fixed, and a theme's borders may leave its caption less than
    // a line: the fit takes the caption's ink within that room too.
    fit::Member FitMember() override;

  protected:
    TButton(const ControlContext& context, const ControlRow& row, GtkWidget* image);
    double Overflow() const override;
    // Where GTK's centred line would cut the caption's ink, the line moves just far enough.
    void FontChanged() override;

  private:
    // The height its caption gets, in pixels at this scale.
    int CaptionHeightRoom() const;
};

class TBitBtn : public TButton {
  public:
    TBitBtn(const ControlContext& context, const ControlRow& row);
};

class TCheckBox : public TCaptioned {
  public:
    TCheckBox(const ControlContext& context, const ControlRow& row);
    bool Checked() const;
    void SetChecked(bool on);
    int TextBaseline() const override;
    int MoveTextBaseline(int delta) override;

  protected:
    TCheckBox(const ControlContext& context, const ControlRow& row, GtkWidget* button);

  private:
    // A caption taller than the room inside the focus frame.
    int MoveTallCaption(int delta);

    int text_moved_ = 0; // pixels down from where GTK would put the caption
    int tall_pad_ = -1;  // the focus padding a tall caption took over (-1: none)
};

class TRadioButton : public TCheckBox {
  public:
    // Joins the group of the radio buttons already on the form.
    TRadioButton(const ControlContext& context, const ControlRow& row, GSList* group);
    GSList* Group() const;
};

class TImage : public TControl {
  public:
    TImage(const ControlContext& context, const ControlRow& row);
    // The picture is decoded when the image is first shown.
    void SetVisible(bool on) override;
    // What the image stands for in words (UTF-8): its tooltip and its accessible description.
    void SetHint(const std::string& text);

  private:
    bool loaded_ = false;
};

// The layout's "&Starten" as GTK's "_Starten": "&&" is a literal "&", and an underscore of the
// text is doubled so that GTK shows it.
std::string mnemonic_text(std::string_view caption);

// A text view's text with every CR LF and lone CR turned into LF.
std::string single_line_feeds(std::string_view text);

// A widget's class's own size request, without the fixed size the layout gives it.
GtkRequisition natural_size(GtkWidget* w);

} // namespace ui
