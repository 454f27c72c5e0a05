// SPDX-License-Identifier: GPL-3.0-or-later
#include "Turnolia1.hpp"

#include "turnolia2.hpp"

#include "core/export_texts.hpp"
#include "core/field_number.hpp"
#include "core/guid.hpp"
#include "core/icalendar.hpp"
#include "core/save.hpp"
#include "core/series.hpp"
#include "ui/accessible.hpp"
#include "ui/busy.hpp"
#include "ui/clipboard.hpp"
#include "ui/recent.hpp"

#include <unistd.h>

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

TForm1* Form1 = nullptr;

core::Date Startdatum{};
std::string StartdatumText;
std::int32_t Intervall = 0;
std::int32_t Anzahl = 0;
bool Wochen = false;
std::unique_ptr<std::vector<std::string>> Exportliste;
std::string Bezeichnung;
std::string Beschreibung;
std::string Kategorie;
bool MitNummer = false;
bool LetzterBenannt = false;

std::function<std::time_t()> LocalClock = [] { return std::time(nullptr); };

namespace {

std::tm local_now() {
    const std::time_t t = LocalClock();
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

core::Date date_of(ui::CalendarDate d) {
    return core::make_date(d.year, d.month, d.day);
}

ui::CalendarDate calendar_date(core::Date d) {
    const std::chrono::year_month_day ymd{d};
    return {int{ymd.year()}, unsigned{ymd.month()}, unsigned{ymd.day()}};
}

// Where a key in the calendar moves its marked day; never beyond the days a date text shows.
ui::CalendarDate moved(ui::CalendarDate from, ui::CalendarMove move) {
    using M = ui::CalendarMove;
    const core::Date d = date_of(from);
    const auto step = [&]() -> core::Date {
        switch (move) {
        case M::DayBack:
            return core::add_days(d, -1);
        case M::DayOn:
            return core::add_days(d, 1);
        case M::WeekBack:
            return core::add_days(d, -7);
        case M::WeekOn:
            return core::add_days(d, 7);
        case M::MonthBack:
            return core::add_months(d, -1);
        case M::MonthOn:
            return core::add_months(d, 1);
        case M::YearBack:
            return core::add_months(d, -12);
        case M::YearOn:
            return core::add_months(d, 12);
        }
        return d;
    }();
    return calendar_date(std::clamp(step, core::first_writable_date, core::last_writable_date));
}

core::UidSource& uids() {
    static core::UidSource source;
    return source;
}

// The directory a file name given alone lands in, as the system names it; empty where it cannot
// (a path too long for the system, a directory removed meanwhile).
std::string working_directory() {
    char* dir = getcwd(nullptr, 0);
    std::string text = dir ? dir : "";
    std::free(dir);
    return text;
}

} // namespace

TForm1::TForm1(ui::TApplication& app)
    : ui::TForm(app, ClassName,
                {
                    {"FormActivate", ui::bind(this, &TForm1::FormActivate)},
                    {"Calendar1Click", ui::bind(this, &TForm1::Calendar1Click)},
                    {"Edit_IntervallChange", ui::bind(this, &TForm1::Edit_IntervallChange)},
                    {"Edit_AnzahlChange", ui::bind(this, &TForm1::Edit_AnzahlChange)},
                    {"Edit_AnzahlExit", ui::bind(this, &TForm1::Edit_AnzahlExit)},
                    {"RadioButton_TageClick", ui::bind(this, &TForm1::RadioButton_TageClick)},
                    {"RadioButton_WochenClick", ui::bind(this, &TForm1::RadioButton_WochenClick)},
                    {"BitBtn_StartClick", ui::bind(this, &TForm1::BitBtn_StartClick)},
                    {"Button_ZWClick", ui::bind(this, &TForm1::Button_ZWClick)},
                    {"Button_ExportClick", ui::bind(this, &TForm1::Button_ExportClick)},
                    {"BitBtn_EndeClick", ui::bind(this, &TForm1::BitBtn_EndeClick)},
                }),
      Calendar1(Find<ui::TCalendar>("Calendar1")),
      Edit_Intervall(Find<ui::TEdit>("Edit_Intervall")),
      RadioButton_Wochen(Find<ui::TRadioButton>("RadioButton_Wochen")),
      RadioButton_Tage(Find<ui::TRadioButton>("RadioButton_Tage")),
      BitBtn_Start(Find<ui::TBitBtn>("BitBtn_Start")),
      Memo_Ergebnis(Find<ui::TMemo>("Memo_Ergebnis")), Button_ZW(Find<ui::TButton>("Button_ZW")),
      BitBtn_Ende(Find<ui::TBitBtn>("BitBtn_Ende")),
      Button_Export(Find<ui::TButton>("Button_Export")),
      Edit_Anzahl(Find<ui::TEdit>("Edit_Anzahl")), Label1(Find<ui::TLabel>("Label1")),
      Label_Start(Find<ui::TLabel>("Label_Start")), Label2(Find<ui::TLabel>("Label2")),
      Label_Start1(Find<ui::TLabel>("Label_Start1")),
      Label_Start2(Find<ui::TLabel>("Label_Start2")), Image_ZW(Find<ui::TImage>("Image_ZW")),
      Image_EXP(Find<ui::TImage>("Image_EXP")), Label3(Find<ui::TLabel>("Label3")), app_(app) {
    // The calendar is no tab stop; from the keyboard it is reached with Alt+D ("Datum").
    ui::focus_key(Window(), GDK_d, GDK_MOD1_MASK, Calendar1.FocusWidget());
    // The list's lines are dates, and its placeholder one line, however it wraps on screen.
    ui::read_lines_whole(Memo_Ergebnis.AccessibleWidget());
    // A screen reader reads the interval field as the window is first activated, before its
    // activation sets the start date: said from the start, the date is not changed then.
    const std::tm now = local_now();
    DescribeStart(
        core::date_text(core::make_date(now.tm_year + 1900, static_cast<unsigned>(now.tm_mon + 1),
                                        static_cast<unsigned>(now.tm_mday))));
    // Its keys move the marked day only, and say it; Enter takes it. Entered, it marks the start
    // date.
    ui::handle_calendar_keys(
        Calendar1, {moved, [](ui::CalendarDate d) { return core::spoken_date(date_of(d)); },
                    [](ui::CalendarDate d) { return core::spoken_marked_date(date_of(d)); },
                    [] { return calendar_date(Startdatum); },
                    [](ui::CalendarDate d) { return core::spoken_taken_date(date_of(d)); }});
}

void TForm1::ShowStartdatum() {
    Label_Start.SetCaption(StartdatumText);
    DescribeStart(StartdatumText);
}

void TForm1::DescribeStart(const std::string& date_text) {
    // The interval field, where the keyboard starts, tells a screen reader the start date too.
    // A change is spoken when it comes about: told unchanged, it would be heard twice.
    GtkWidget* w = Edit_Intervall.AccessibleWidget();
    const std::string text =
        "Startdatum " + date_text + ". " + Edit_Intervall.Row().accessible_description;
    if (ui::accessible_description(w) != text)
        ui::set_accessible_description(w, text);
}

void TForm1::FormActivate(ui::TObject*) {
    // Later activations (back from another program, the end of the export dialog) change nothing.
    if (set_up_)
        return;
    set_up_ = true;
    const std::tm now = local_now();
    Calendar1.SetDate({now.tm_year + 1900, static_cast<unsigned>(now.tm_mon + 1),
                       static_cast<unsigned>(now.tm_mday)});
    Startdatum = date_of(Calendar1.Date());
    StartdatumText = core::date_text(Startdatum);
    ShowStartdatum();
    Wochen = false;
    Exportliste = std::make_unique<std::vector<std::string>>();
    Anzahl = 10;
}

void TForm1::Calendar1Click(ui::TObject*) {
    Startdatum = date_of(Calendar1.Date());
    StartdatumText = core::date_text(Startdatum);
    ShowStartdatum();
}

void TForm1::Edit_IntervallChange(ui::TObject*) {
    Intervall = core::read_field_number(Edit_Intervall.Text()).value_or(0);
    const bool can_start = Intervall >= 1;
    if (can_start == BitBtn_Start.Enabled())
        return;
    BitBtn_Start.SetEnabled(can_start);
    // Told only as it changes, not at every key typed.
    ui::announce(Window(), can_start ? "Starten verfügbar: Alt+S" : "Starten nicht verfügbar");
}

void TForm1::Edit_AnzahlChange(ui::TObject*) {
    Anzahl = core::read_field_number(Edit_Anzahl.Text()).value_or(10);
    if (Anzahl < 1 || Anzahl > 100)
        Anzahl = 10;
}

void TForm1::Edit_AnzahlExit(ui::TObject*) {
    if (Anzahl == 10 && Edit_Anzahl.Text() != "10")
        Edit_Anzahl.SetText("10");
}

void TForm1::RadioButton_TageClick(ui::TObject*) {
    Wochen = false;
}

void TForm1::RadioButton_WochenClick(ui::TObject*) {
    Wochen = true;
}

void TForm1::BitBtn_StartClick(ui::TObject*) {
    Memo_Ergebnis.SetText(core::series_list(StartdatumText, Startdatum, Intervall, Wochen, Anzahl));
    Memo_Ergebnis.CaretToStart();
    Button_ZW.SetEnabled(true);
    Button_Export.SetEnabled(true);
    Image_EXP.SetVisible(false);
    Image_ZW.SetVisible(false);
    // Heard, the first date is said in words; the list shows it as the rest.
    ui::announce(Window(), core::series_summary(Anzahl, core::spoken_date(Startdatum)));
}

void TForm1::Button_ZWClick(ui::TObject*) {
    Memo_Ergebnis.SelectAll();
    ui::Clipboard().SetAsText(Memo_Ergebnis.Text());
    Image_ZW.SetVisible(true);
    ui::announce(Window(), Image_ZW.Row().accessible_name);
}

void TForm1::Button_ExportClick(ui::TObject*) {
    TForm_Export& d = ExportDialog(app_);
    d.CheckBox_Nummer.SetCaption(core::number_caption(Anzahl));
    const std::tm now = local_now();
    d.RadioButton_mit.SetCaption(core::dated_file_name(
        std::chrono::year_month_day{std::chrono::year{now.tm_year + 1900},
                                    std::chrono::month{static_cast<unsigned>(now.tm_mon + 1)},
                                    std::chrono::day{static_cast<unsigned>(now.tm_mday)}}));
    d.ShowModal(); // however it closes, the export goes on
    Bezeichnung = d.Edit_Bezeichnung.Text();
    if (Bezeichnung.empty())
        Bezeichnung = core::untitled;
    Beschreibung = d.Memo_Beschreibung.Text();
    Kategorie = d.Edit_Kategorie.Text();
    MitNummer = d.CheckBox_Nummer.Checked();
    LetzterBenannt = d.CheckBox_Letzer.Checked();

    // The file follows the state at this moment, not the list on screen.
    const core::ExportInput in{Startdatum,   Intervall, Wochen,    Anzahl,        Bezeichnung,
                               Beschreibung, Kategorie, MitNummer, LetzterBenannt};
    // A window can be used before its first activation (a paste with the middle button while
    // another window has the focus); the list must exist all the same.
    if (!Exportliste)
        Exportliste = std::make_unique<std::vector<std::string>>();
    *Exportliste = core::export_lines(in, uids(), std::chrono::system_clock::now());
    const std::string name =
        d.RadioButton_mit.Checked() ? d.RadioButton_mit.Caption() : "export.ics";
    // A failure ends the handler here, tick unchanged. A save into a slow pipe may take its
    // time; the window is drawn meanwhile.
    ui::RunWhileBusy(Window(), [&] { core::save_lines(name, *Exportliste); });
    // Started from the desktop menu, the working directory is one the user never chose: the
    // tick says where the file went, and the desktop's recent files list it.
    const std::string dir = working_directory();
    const std::string saved = core::saved_text(dir, name);
    Image_EXP.SetHint(saved);
    Image_EXP.SetVisible(true);
    ui::announce(Window(), saved); // what the tick says, for a screen reader
    if (!dir.empty())
        ui::add_recent_file(core::path_in(dir, name), "text/calendar");
}

void TForm1::BitBtn_EndeClick(ui::TObject*) {
    if (Exportliste)
        Exportliste->clear();
    Host().Terminate();
}

void ReleaseTexts() {
    StartdatumText.clear();
    Bezeichnung.clear();
    Beschreibung.clear();
    Kategorie.clear();
}
