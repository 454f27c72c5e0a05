// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A window layout resource: the window's own settings and one typed row per control, in file
// order. The text is a GLib-style key file: "# comment", "[Name]" starts a group, "Key=Value"
// (value escapes \s \n \t \r \\). The first group is the window, every further one a control.
// Rows are data only; building widgets from them is the form's job.
#include "ui/kinds.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

struct FontSpec {
    bool window_default = true; // the desktop's default font and size
    int height_px = 0;          // designed character height at 96 dpi
    bool bold = false;
};

struct CalendarDate {
    int year;
    unsigned month; // 1..12
    unsigned day;   // 1..31
};

enum class Alignment { Left, Center, Right };
enum class ScrollBars { None, Vertical };
enum class ButtonKind { Custom, OK };

struct ControlRow {
    std::string name;
    Kind kind = Kind::Label;
    int left = 0, top = 0, width = 0, height = 0; // at 96 dpi
    bool auto_size = false;                       // grows with its text
    FontSpec font;
    std::string caption;          // caption, text or lines (LF separated)
    std::optional<int> tab_order; // none: takes no keyboard focus
    bool tab_stop = true;
    bool enabled = true;
    bool visible = true;
    // Kind-specific; a key the kind does not take never reaches its field.
    bool checked = false;                        // check and radio buttons
    Alignment alignment = Alignment::Left;       // labels
    std::optional<CalendarDate> date;            // calendar
    bool read_only = false;                      // memo
    ScrollBars scroll_bars = ScrollBars::None;   // memo
    bool want_returns = true, want_tabs = false; // memo
    bool word_wrap = true;                       // memo
    bool is_default = false;                     // buttons: the window's default button
    int modal_result = 0;                        // buttons: ends a modal showing with it
    ButtonKind button_kind = ButtonKind::Custom; // buttons with a glyph
    std::string glyph;                           // buttons with a glyph: picture resource
    int num_glyphs = 1;                          //   and how many looks it holds side by side
    std::string picture;                         // images: picture resource
    std::string focus_control;                   // labels: the control the label says what it is
    std::string description_for; // labels: the control whose description the label's text is
    // What assistive technology reads where no label on screen says it.
    std::string accessible_name, accessible_description;
    // Texts of one role set at one height: the largest at which every member of the group fits.
    std::string fit_group;
    std::map<std::string, std::string> events; // OnClick=Calendar1Click ...
};

struct FormRow {
    std::string name;       // Form1
    std::string class_name; // TForm1
    std::string caption;
    int left = 0, top = 0, client_width = 0, client_height = 0;
    bool skip_taskbar = false;
    std::map<std::string, std::string> events;
};

struct Layout {
    std::string source; // where it came from, for messages
    FormRow form;
    std::vector<ControlRow> controls;
};

// Parses a layout; throws std::runtime_error "layout SOURCE: GROUP.KEY: what is wrong" for an
// unknown key, a key the kind does not take, a bad value or a missing resource.
Layout parse_layout(std::string_view text, std::string_view source_name);

// Looks up the compiled-in layout of a window class ("TForm1"); throws when there is none.
Layout load_layout(std::string_view class_name);
// Throws as load_layout does when the class has no layout, without reading it.
void require_layout(std::string_view class_name);

} // namespace ui
