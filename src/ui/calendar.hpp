// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The calendar: GtkCalendar with what the windows need of it beyond GTK's own. A click anywhere
// inside it (pressed and released there) is its OnClick, and so is Enter on the marked day. Its
// text is fitted with the spacing of its rows and columns, and at a screen's scale its month
// and year arrows are drawn and hit at that scale. Its keys move the marked day (GTK's focus
// cell) and say where it went to a screen reader: where a move leads and how a day is said are
// the program's, the calendar passes the marked day up and shows what comes back.
#include "ui/controls.hpp"

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ui {

// The moves of the marked day: the arrows by a day or a week, on into the month before or
// after; Ctrl+Left/Right and Ctrl+Up/Down by a month or a year. Space marks the day on screen.
// None of them is a click.
enum class CalendarMove { DayBack, DayOn, WeekBack, WeekOn, MonthBack, MonthOn, YearBack, YearOn };

struct CalendarKeys {
    // The day a move leads to from the marked one.
    std::function<CalendarDate(CalendarDate marked, CalendarMove move)> move;
    // What a screen reader says of the marked day after a move, and at Space.
    std::function<std::string(CalendarDate marked)> moved;
    std::function<std::string(CalendarDate marked)> marked;
    // The start date. Entered from the keyboard, the calendar shows and marks it, so that what is
    // said on entering and where the keys go on from agree. Unset: the day selected.
    std::function<CalendarDate()> start;
    // What a screen reader says once Enter or a click has taken the day. Unset: nothing more.
    std::function<std::string(CalendarDate taken)> taken;
};

// The texts GtkCalendar sizes itself by (month names, the year, day numbers and names), shaped.
struct CalendarTexts {
    std::vector<fit::TextMetrics> month, year, day;
};

class TCalendar : public TControl {
  public:
    TCalendar(const ControlContext& context, const ControlRow& row);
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
    // The heading's height in pixels (-1: GTK's own layout, not looked into).
    int HeadingHeight() const;
    // Whether the month and year arrows are drawn and hit at the screen's scale.
    bool ArrowsScaled() const { return arrows_scaled_; }
    // The least width the calendar requests at a text height, told from the last measurement
    // and its texts' shaping without the font of that height (unset where it cannot be told).
    std::optional<int> LeastWidthAt(int px);

  protected:
    double Overflow() const override;

  private:
    friend struct CalendarSignals;
    friend void handle_calendar_keys(TCalendar& calendar, CalendarKeys keys);
    // OnClick, the day selected taken; a screen reader hears what taken_ says of it, once.
    void Take();
    // The largest text height at which it fits, at the spacing it has, measuring few heights.
    int LargestFittingText();
    // Whether the calendar is surely too wide at a text height (false where it cannot be told).
    bool SurelyTooWide(int px);
    // Measures as at 96 dpi (on) or at the screen's scale (off).
    void SetAs96(bool on);
    // A designed length of its room as it measures now: as at 96 dpi, or at the screen's scale.
    int RoomOf(int designed) const;
    void SetStyle();
    // The row spacing that makes the heading heading96 times the scale (at 96 dpi: -1, as tall
    // as its text or its arrows need), with the font in use.
    int RowSpacingForHeading(int heading96);
    // The week rows over all the calendar's height, and kept so after a size request.
    void StretchRows();
    void KeepRows() const;
    void OnRealize();
    bool OnExpose(GdkEventExpose* ev);

    bool pressed_ = false;
    int spacing_h_ = -1, spacing_v_ = -1; // the theme's until set
    mutable int designed_spacing_ = -1;   // read from the theme when first needed
    bool arrows_scaled_ = false;
    // How the scaled arrows are drawn: the theme's way, or GTK's where the theme's stay small.
    struct {
        decltype(GtkStyleClass::draw_arrow) paint = nullptr;
        int box_px = 0;
    } draw_arrow_;
    bool as_96_ = false;
    int rows_h_ = 0;                            // the stretched days window's height (0: GTK's)
    int focus_width_ = -1, focus_padding_ = -1; // the scaled ones, read when first needed

    // A size request, and what the calendar had when it was made: the text height, the column
    // and row spacing, and whether as at 96 dpi.
    GtkRequisition Request() const;
    struct Requested {
        GtkRequisition size{0, 0};
        int px = 0, horizontal = -1, vertical = -1;
        bool as_96 = false;
    };
    mutable Requested requested_;
    // Whether the last request was made at this text and spacing (a column spacing of -1: any)
    // as the calendar measures now.
    bool RequestedAt(int px, int horizontal, int vertical) const;
    bool shaped_tried_ = false;
    std::optional<CalendarTexts> shaped_; // for SurelyTooWide, shaped when first needed
    std::function<std::string(CalendarDate taken)> taken_; // what is said of a day taken
};

// From now on the calendar's keys move its mark as keys says; each move and Space is spoken at
// once, as the calendar's description, and so are entering it (the marked day, as after a move)
// and the day taken. Once the focus has left the calendar (and the place it went to is told),
// its description is again the text of what describes it (the start date's label).
void handle_calendar_keys(TCalendar& calendar, CalendarKeys keys);

} // namespace ui
