// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/kinds.hpp"

#include <algorithm>
#include <array>

namespace ui {
namespace {

using K = std::string_view;

// These are the keys every kind accepts, kept apart from each kind's own list and handed out by
// common_keys.
constexpr std::array kCommon{K{"Bounds"},   K{"Font"},           K{"Caption"},
                             K{"TabOrder"}, K{"TabStop"},        K{"Enabled"},
                             K{"Visible"},  K{"AccessibleName"}, K{"AccessibleDescription"}};

// Each kind's own keys; CheckBox and RadioButton share one list below.
constexpr std::array kCalendarKeys{K{"Date"}, K{"OnClick"}, K{"OnExit"}};
constexpr std::array kEditKeys{K{"FitGroup"}, K{"OnChange"}, K{"OnExit"}};
constexpr std::array kMemoKeys{K{"ReadOnly"}, K{"ScrollBars"}, K{"WantReturns"}, K{"WantTabs"},
                               K{"WordWrap"}, K{"OnChange"},   K{"OnExit"}};
constexpr std::array kLabelKeys{K{"AutoSize"}, K{"Alignment"}, K{"FocusControl"},
                                K{"DescriptionFor"}, K{"FitGroup"}};
constexpr std::array kButtonKeys{K{"Default"}, K{"ModalResult"}, K{"FitGroup"}, K{"OnClick"},
                                 K{"OnExit"}};
constexpr std::array kBitBtnKeys{K{"Default"},   K{"ModalResult"}, K{"ButtonKind"}, K{"Glyph"},
                                 K{"NumGlyphs"}, K{"FitGroup"},    K{"OnClick"},    K{"OnExit"}};
constexpr std::array kCheckKeys{K{"AutoSize"}, K{"Checked"}, K{"FitGroup"}, K{"OnClick"},
                                K{"OnExit"}};
constexpr std::array kImageKeys{K{"Picture"}};

// This table gives each kind its layout class name, its own keys and a flag, and only TLabel sets
// the flag. Both lookups search it linearly.
constexpr KindInfo kKinds[] = {
    {Kind::Calendar, "TCalendar", kCalendarKeys, false},
    {Kind::Edit, "TEdit", kEditKeys, false},
    {Kind::Memo, "TMemo", kMemoKeys, false},
    {Kind::Label, "TLabel", kLabelKeys, true},
    {Kind::Button, "TButton", kButtonKeys, false},
    {Kind::BitBtn, "TBitBtn", kBitBtnKeys, false},
    {Kind::CheckBox, "TCheckBox", kCheckKeys, false},
    {Kind::RadioButton, "TRadioButton", kCheckKeys, false},
    {Kind::Image, "TImage", kImageKeys, false},
};

} // namespace

// The span views a static array, so it stays valid for the whole run.
std::span<const std::string_view> common_keys() {
    return kCommon;
}

// A class name not in the table gives null rather than an exception.
const KindInfo* find_kind(std::string_view name) {
    const auto it = std::find_if(std::begin(kKinds), std::end(kKinds),
                                 [&](const KindInfo& k) { return k.name == name; });
    return it == std::end(kKinds) ? nullptr : it;
}

// The search result is dereferenced unchecked, so the kind passed must be one of the nine entries
// in the table.
const KindInfo& kind_info(Kind kind) {
    return *std::find_if(std::begin(kKinds), std::end(kKinds),
                         [&](const KindInfo& k) { return k.kind == kind; });
}

} // namespace ui
