// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/kinds.hpp"

#include "ui/controls.hpp"
#include "ui/form.hpp"

#include <algorithm>
#include <array>

namespace ui {
namespace {

using K = std::string_view;

constexpr std::array kCommon{K{"Bounds"},   K{"Font"},           K{"Caption"},
                             K{"TabOrder"}, K{"TabStop"},        K{"Enabled"},
                             K{"Visible"},  K{"AccessibleName"}, K{"AccessibleDescription"}};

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

template <class C> std::unique_ptr<TControl> make(TForm& form, const ControlRow& row) {
    return std::make_unique<C>(form, row);
}

// The radio buttons of a window share one parent and so form one group.
std::unique_ptr<TControl> make_radio(TForm& form, const ControlRow& row) {
    GSList* group = nullptr;
    for (auto& c : form.Controls())
        if (auto* r = dynamic_cast<TRadioButton*>(c.get()))
            group = r->Group();
    return std::make_unique<TRadioButton>(form, row, group);
}

constexpr KindInfo kKinds[] = {
    {Kind::Calendar, "TCalendar", kCalendarKeys, false, make<TCalendar>},
    {Kind::Edit, "TEdit", kEditKeys, false, make<TEdit>},
    {Kind::Memo, "TMemo", kMemoKeys, false, make<TMemo>},
    {Kind::Label, "TLabel", kLabelKeys, true, make<TLabel>},
    {Kind::Button, "TButton", kButtonKeys, false, make<TButton>},
    {Kind::BitBtn, "TBitBtn", kBitBtnKeys, false, make<TBitBtn>},
    {Kind::CheckBox, "TCheckBox", kCheckKeys, false, make<TCheckBox>},
    {Kind::RadioButton, "TRadioButton", kCheckKeys, false, make_radio},
    {Kind::Image, "TImage", kImageKeys, false, make<TImage>},
};

} // namespace

std::span<const std::string_view> common_keys() {
    return kCommon;
}

const KindInfo* find_kind(std::string_view name) {
    const auto it = std::find_if(std::begin(kKinds), std::end(kKinds),
                                 [&](const KindInfo& k) { return k.name == name; });
    return it == std::end(kKinds) ? nullptr : it;
}

const KindInfo& kind_info(Kind kind) {
    return *std::find_if(std::begin(kKinds), std::end(kKinds),
                         [&](const KindInfo& k) { return k.kind == kind; });
}

} // namespace ui
