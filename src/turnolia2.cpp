// SPDX-License-Identifier: GPL-3.0-or-later
#include "turnolia2.hpp"

#include <stdexcept>

TForm_Export* Form_Export = nullptr;

// Each control reference is bound at construction from the named widget, in the order the header
// declares them, so the dialog has no unbound member.
TForm_Export::TForm_Export(ui::TApplication& app)
    : ui::TForm(app, ClassName, {}), BitBtn_Ende(Find<ui::TBitBtn>("BitBtn_Ende")),
      CheckBox_Nummer(Find<ui::TCheckBox>("CheckBox_Nummer")),
      CheckBox_Letzer(Find<ui::TCheckBox>("CheckBox_Letzer")),
      Edit_Bezeichnung(Find<ui::TEdit>("Edit_Bezeichnung")),
      Edit_Kategorie(Find<ui::TEdit>("Edit_Kategorie")), Label1(Find<ui::TLabel>("Label1")),
      Label2(Find<ui::TLabel>("Label2")), Label3(Find<ui::TLabel>("Label3")),
      Label4(Find<ui::TLabel>("Label4")), Memo_Beschreibung(Find<ui::TMemo>("Memo_Beschreibung")),
      RadioButton_ohne(Find<ui::TRadioButton>("RadioButton_ohne")),
      RadioButton_mit(Find<ui::TRadioButton>("RadioButton_mit")) {}

TForm_Export& ExportDialog(ui::TApplication& app) {
    // Not built yet: the queued builders run now rather than on the low-priority idle call, which
    // CreatePendingForms removes first.
    if (!Form_Export)
        app.CreatePendingForms();
    // Still null once every queued builder has run: the caller gets a logic_error instead of a
    // null reference.
    if (!Form_Export)
        throw std::logic_error("the export dialog was never created");
    return *Form_Export;
}
