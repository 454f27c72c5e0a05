// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The kinds of control a layout can name, and for each its name in the layout, the keys it takes
// beyond those of every control, and whether it sizes itself. The bottom of the window layer:
// the layout's reader checks its rows against this table, the form builds each kind's class.
//
// A new kind is a value here with its row in kinds.cpp, the fields of its keys in ControlRow
// with their readers (layout.*), its class (controls.* or a unit of its own), and the case that
// builds it in TForm::MakeControl, which the compiler asks for.
#include <span>
#include <string_view>

namespace ui {

enum class Kind { Calendar, Edit, Memo, Label, Button, BitBtn, CheckBox, RadioButton, Image };

struct KindInfo {
    Kind kind;
    std::string_view name;                  // "TLabel"
    std::span<const std::string_view> keys; // beyond the keys of every control
    bool auto_size;                         // sizes itself unless the layout says otherwise
};

// Keys every control takes.
std::span<const std::string_view> common_keys();

// nullptr for a name no kind has.
const KindInfo* find_kind(std::string_view name);
const KindInfo& kind_info(Kind kind);

} // namespace ui
