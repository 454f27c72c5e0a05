// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The controls the windows are built from, each a thin, non-owning wrapper over its GTK widget
// (the form's GTK window owns the widgets). Captions use "&" for the access key.
#include "ui/fit.hpp"
#include "ui/layout.hpp"

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class TForm;

// Anything that can be the sender of an event.
class TObject {
  public:
    virtual ~TObject() = default;
};

using Handler = std::function<void(TObject* sender)>;

class TControl : public TObject {
  public:
    TControl(TForm& owner, const ControlRow& row);
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;

    const std::string& Name() const { return row_.name; }
    const ControlRow& Row() const { return row_; }
    TForm& Owner() const { return owner_; }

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

    // Applies the designed font, shrunk to the largest height at which the text fits its room;
    // a member of a fit group takes its group's height.
    void ApplyFont();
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
    int FontHeightInUse() const { return font_px_in_use_; }
    // The height the fit chose at 96 dpi, of which the one in use is the scaled (0: not fitted).
    int FittedPx96() const { return fitted_px96_; }
    void SetFittedPx96(int px) { fitted_px96_ = px; }
    int DesignedFontPx() const;
    int DesignedFontPx96() const;
    // Whether its text is set smaller where it does not fit.
    virtual bool Shrinks() const { return true; }
    // Its text, frame and room at 96 dpi, for the fit.
    fit::Member FitMember();
    // Whether the text fits its room at that height on this screen (measured), and, for a label
    // that sizes itself before another control, at twice or three times 96 dpi, is no wider
    // than its 96-dpi width in proportion and 2 px, so that the gap to that control keeps its
    // look (hinting makes a text relatively wider at one height than at another).
    bool FitsAt(int px);
    // Where its text's baseline stands in the window (-1: no text), and moving it by some
    // pixels within the control's box, so that the texts of a row stand on one line.
    virtual int TextBaseline() const { return -1; }
    virtual void MoveTextBaseline(int) {}
    // Sets the font at that height and measures how far the control then overflows its room
    // (1 or less: it fits).
    double OverflowAt(int px);

  protected:
    void Init(GtkWidget* outer, GtkWidget* focus, GtkWidget* font_target);
    // The font shown has been set.
    virtual void FontChanged() {}
    // The control's natural size over its room with the font in use.
    virtual double Overflow() const;
    int Scaled(int v) const;
    int Room() const;
    void UseFont(int px);

    TForm& owner_;
    ControlRow row_;
    GtkWidget* widget_ = nullptr;
    GtkWidget* focus_ = nullptr;
    GtkWidget* font_target_ = nullptr;
    int room96_ = 0;
    bool before_control_ = false;
    int font_px_in_use_ = 0;
    int fitted_px96_ = 0;
    fit::TextMetrics text_; // as shaped for the last fit
    std::map<std::string, Handler> handlers_;
};

class TCalendar : public TControl {
  public:
    TCalendar(TForm& owner, const ControlRow& row);
    CalendarDate Date() const;
    void SetDate(CalendarDate d);
    // The left button went down, and up again inside the calendar or not.
    void Pressed() { pressed_ = true; }
    void Released(bool inside);

    int OwnFit() override;
    // The separation in pixels between its columns and between its rows, each fitted on its
    // own, and the theme's (the larger of the two, scaled), which the columns do not exceed.
    int HorizontalSpacing() const { return spacing_h_; }
    int VerticalSpacing() const { return spacing_v_; }
    int DesignedSpacing() const;
    void SetSpacing(int horizontal, int vertical);
    // Its natural size at the font and spacing in use.
    GtkRequisition NaturalSize() const;
    // Whether the month and year arrows are drawn and hit at the screen's scale.
    bool ArrowsScaled() const { return arrows_scaled_; }

  protected:
    double Overflow() const override;

  private:
    friend struct CalendarSignals;
    // The largest text height at which it fits, at the spacing it has, measuring few heights.
    int LargestFittingText();
    void OnRealize();
    bool OnExpose(GdkEventExpose* ev);

    bool pressed_ = false;
    int spacing_h_ = -1, spacing_v_ = -1; // the theme's until set
    mutable int designed_spacing_ = -1;   // read from the theme when first needed
    bool arrows_scaled_ = false;
};

class TEdit : public TControl {
  public:
    TEdit(TForm& owner, const ControlRow& row);
    std::string Text() const;
    void SetText(const std::string& text);

    bool Shrinks() const override { return false; } // the user's text scrolls
    int TextBaseline() const override;
    void MoveTextBaseline(int delta) override;
};

class TMemo : public TControl {
  public:
    TMemo(TForm& owner, const ControlRow& row);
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
    TLabel(TForm& owner, const ControlRow& row);
    // The label says what control is: its text names it, and it takes the control's focus.
    void LabelFor(TControl& control);
    // The label's text, now and after every change, is control's description.
    void DescriptionFor(TControl& control);
    int TextBaseline() const override;

  protected:
    // A shrunk text keeps the baseline its designed height would have.
    void FontChanged() override;
};

class TButton : public TCaptioned {
  public:
    TButton(TForm& owner, const ControlRow& row);
    void Click();
    int ModalResult() const { return row_.modal_result; }

  protected:
    TButton(TForm& owner, const ControlRow& row, GtkWidget* image);
};

class TBitBtn : public TButton {
  public:
    TBitBtn(TForm& owner, const ControlRow& row);
};

class TCheckBox : public TCaptioned {
  public:
    TCheckBox(TForm& owner, const ControlRow& row);
    bool Checked() const;
    void SetChecked(bool on);
    int TextBaseline() const override;
    void MoveTextBaseline(int delta) override;

  protected:
    TCheckBox(TForm& owner, const ControlRow& row, GtkWidget* button);

  private:
    int text_moved_ = 0; // pixels down from where GTK would put the caption
};

class TRadioButton : public TCheckBox {
  public:
    // Joins the group of the radio buttons already on the form.
    TRadioButton(TForm& owner, const ControlRow& row, GSList* group);
    GSList* Group() const;
};

class TImage : public TControl {
  public:
    TImage(TForm& owner, const ControlRow& row);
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

} // namespace ui
