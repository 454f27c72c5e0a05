// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window, the program state it keeps in step with its inputs, and its handlers.
#include "core/date.hpp"
#include "ui/application.hpp"
#include "ui/calendar.hpp"
#include "ui/controls.hpp"
#include "ui/form.hpp"

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TForm1 : public ui::TForm {
  public:
    static constexpr const char* ClassName = "TForm1"; // names its layout resource
    explicit TForm1(ui::TApplication& app);

    ui::TCalendar& Calendar1;
    ui::TEdit& Edit_Intervall;
    ui::TRadioButton& RadioButton_Wochen;
    ui::TRadioButton& RadioButton_Tage;
    ui::TBitBtn& BitBtn_Start;
    ui::TMemo& Memo_Ergebnis;
    ui::TButton& Button_ZW;
    ui::TBitBtn& BitBtn_Ende;
    ui::TButton& Button_Export;
    ui::TEdit& Edit_Anzahl;
    ui::TLabel& Label1;
    ui::TLabel& Label_Start;
    ui::TLabel& Label2;
    ui::TLabel& Label_Start1;
    ui::TLabel& Label_Start2;
    ui::TImage& Image_ZW;
    ui::TImage& Image_EXP;
    ui::TLabel& Label3;

    void FormActivate(ui::TObject* Sender);
    void Calendar1Click(ui::TObject* Sender);
    void Edit_IntervallChange(ui::TObject* Sender);
    void Edit_AnzahlChange(ui::TObject* Sender);
    void Edit_AnzahlExit(ui::TObject* Sender);
    void RadioButton_TageClick(ui::TObject* Sender);
    void RadioButton_WochenClick(ui::TObject* Sender);
    void BitBtn_StartClick(ui::TObject* Sender);
    void Button_ZWClick(ui::TObject* Sender);
    void Button_ExportClick(ui::TObject* Sender);
    void BitBtn_EndeClick(ui::TObject* Sender);

  private:
    ui::TApplication& app_;
    // Shows StartdatumText in the label and says it in the interval field's description.
    void ShowStartdatum();
    // The interval field's description, naming the start date date_text.
    void DescribeStart(const std::string& date_text);

    bool set_up_ = false;
};

extern TForm1* Form1;

// Program state: zero values until the main window's first activation.
extern core::Date Startdatum;
extern std::string StartdatumText;
extern std::int32_t Intervall;
extern std::int32_t Anzahl; // 1..100 from the first activation on
extern bool Wochen;
extern std::unique_ptr<std::vector<std::string>> Exportliste;
extern std::string Bezeichnung;
extern std::string Beschreibung;
extern std::string Kategorie;
extern bool MitNummer;
extern bool LetzterBenannt;

// The local time, read once per use; tests put a fixed moment here.
extern std::function<std::time_t()> LocalClock;

// Releases the program's texts at the end of the run.
void ReleaseTexts();
