#pragma once
// A window layout resource: the window's own settings and one row per control, in file order.
// Rows are data only; building widgets from them is the form's job.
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

struct ControlRow {
    std::string name;
    std::string kind; // TCalendar, TEdit, TMemo, TRadioButton, TCheckBox, TButton, TBitBtn, TImage, TLabel
    int left = 0, top = 0, width = 0, height = 0; // at 96 dpi
    bool auto_size = false;
    FontSpec font;
    std::string caption;           // caption, text or lines (LF separated)
    std::optional<int> tab_order;  // none: takes no keyboard focus
    bool tab_stop = true;
    bool enabled = true;
    bool visible = true;
    bool checked = false;
    std::map<std::string, std::string> extra;    // kind-specific settings (Glyph=..., ReadOnly=...)
    std::map<std::string, std::string> events;   // OnClick=Calendar1Click ...

    std::string get(std::string_view key, std::string_view fallback = {}) const;
    bool flag(std::string_view key, bool fallback = false) const;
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
    FormRow form;
    std::vector<ControlRow> controls;
};

// Parses a layout in GLib key-file form; throws std::runtime_error naming the fault.
Layout parse_layout(std::string_view text, std::string_view source_name);

// Looks up the compiled-in layout of a window class ("TForm1"); throws when there is none.
Layout load_layout(std::string_view class_name);

} // namespace ui
