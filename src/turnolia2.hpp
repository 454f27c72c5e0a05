// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The export dialog: asks for the title, description and category of the appointments, the
// running number and the mark on the last one, and the file name. It has no handlers of its own.
#include "ui/application.hpp"
#include "ui/controls.hpp"
#include "ui/form.hpp"

class TForm_Export : public ui::TForm {
  public:
    static constexpr const char* ClassName = "TForm_Export"; // names its layout resource
    explicit TForm_Export(ui::TApplication& app);

    ui::TBitBtn& BitBtn_Ende;
    ui::TCheckBox& CheckBox_Nummer;
    ui::TCheckBox& CheckBox_Letzer;
    ui::TEdit& Edit_Bezeichnung;
    ui::TEdit& Edit_Kategorie;
    ui::TLabel& Label1;
    ui::TLabel& Label2;
    ui::TLabel& Label3;
    ui::TLabel& Label4;
    ui::TMemo& Memo_Beschreibung;
    ui::TRadioButton& RadioButton_ohne;
    ui::TRadioButton& RadioButton_mit;
};

// Null until the dialog is built: once the main window is up, or by ExportDialog if that comes
// first. Use the dialog through ExportDialog.
extern TForm_Export* Form_Export;

// The dialog, built now where it is still waiting to be.
TForm_Export& ExportDialog(ui::TApplication& app);
