// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The table of control kinds: for each kind its name in the layout, the keys it takes beyond
// those of every control, and how it is built. Adding a kind is one row here and one class.
#include "ui/layout.hpp"

#include <memory>
#include <span>
#include <string_view>

namespace ui {

class TControl;
class TForm;

using Factory = std::unique_ptr<TControl> (*)(TForm& form, const ControlRow& row);

struct KindInfo {
    Kind kind;
    std::string_view name;                  // "TLabel"
    std::span<const std::string_view> keys; // beyond the keys of every control
    bool auto_size;                         // sizes itself unless the layout says otherwise
    Factory make;
};

// Keys every control takes.
std::span<const std::string_view> common_keys();

// nullptr for a name no kind has.
const KindInfo* find_kind(std::string_view name);
const KindInfo& kind_info(Kind kind);

} // namespace ui
