// SPDX-License-Identifier: GPL-3.0-or-later
// The export: the dialog's captions, its keyboard, the values it hands on, and the file it leads
// to.
#include "harness.hpp"

#include "core/date.hpp"

#include <gdk/gdkkeysyms.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace harness;
namespace fs = std::filesystem;

namespace {

// Each test starts with the clock at noon on 15 March 2026, and a series from 16 August 2026 with
// interval 2 and count 3 already computed by "Starten".
class Export : public ProgramTest {
  protected:
    void SetUp() override {
        // Set before the program starts. Its date shows up in the dated file name as year, month
        // and day with two digits each.
        LocalClock = [] { return local_noon(2026, 3, 15); };
        ProgramTest::SetUp();
        f = Form1;
        d = Form_Export;
        // The derived fixture sets before_activation, so the main window is shown but never given
        // input focus.
        if (!before_activation) {
            show_and_activate(*f);
        } else {
            f->Show();
            pump(50);
        }
        // 16.08.2026, every 2 days, 3 times gives 16, 18 and 20 August. The memo is later checked
        // for exactly these dates.
        f->Calendar1.SetDate({2026, 8, 16});
        f->Calendar1.Fire("OnClick");
        retype(*f, f->Edit_Intervall, "2");
        retype(*f, f->Edit_Anzahl, "3");
        f->BitBtn_Start.Click();
    }
    // Whether the export dialog's window is still visible, that is, still open.
    bool shown() const { return gtk_widget_get_visible(GTK_WIDGET(d->Window())); }

    // A new temporary directory for each test, so export.ics and the dated names start absent.
    WorkingDir cwd;
    bool before_activation = false;
    TForm1* f = nullptr;
    TForm_Export* d = nullptr;
};

// Only the count field is retyped, with no "Starten" in between. So the numbering caption must be
// read from the field each time the dialog opens: 1, 10 and then 100.
TEST_F(Export, CaptionsAreRewrittenBeforeEveryShowing) {
    struct Case {
        const char* count;
        const char* caption;
    };
    static constexpr std::array cases{Case{"1", "lfd. Nr. (1-1) anhängen"},
                                      Case{"10", "lfd. Nr. (1-10) anhängen"},
                                      Case{"100", "lfd. Nr. (1-100) anhängen"}};
    for (const Case& c : cases) {
        retype(*f, f->Edit_Anzahl, c.count);
        std::string seen;
        ASSERT_TRUE(export_with([&] {
            seen = d->CheckBox_Nummer.Caption();
            d->BitBtn_Ende.Click();
        }));
        EXPECT_EQ(seen, c.caption);
    }
    struct Day {
        int y, m, dd;
        const char* name;
    };
    // For example, 5 January 2030 gives "300105". With the zero padding, every name is 6 + 6 + 4 =
    // 16 characters.
    static constexpr std::array days{Day{2026, 3, 15, "export260315.ics"},
                                     Day{2030, 1, 5, "export300105.ics"},
                                     Day{2000, 7, 4, "export000704.ics"}};
    for (const Day& day : days) {
        // The clock changes between showings without a restart, so the dated name must come from
        // the current time at each showing.
        LocalClock = [day] { return local_noon(day.y, day.m, day.dd); };
        std::string seen;
        ASSERT_TRUE(export_with([&] {
            seen = d->RadioButton_mit.Caption();
            d->BitBtn_Ende.Click();
        }));
        EXPECT_EQ(seen, day.name);
        EXPECT_EQ(seen.size(), 16u);
    }
}

TEST_F(Export, ValuesAreTakenAsTyped) {
    ASSERT_TRUE(export_with([&] {
        EXPECT_EQ(focused(*d), "Edit_Bezeichnung"); // first showing: the first tab stop
        // The two letters around an Enter show that Enter inserts a newline here instead of
        // closing the dialog.
        d->Memo_Beschreibung.SetFocus();
        type_text(*d, "a");
        send_key(*d, GDK_Return);
        type_text(*d, "b");
        EXPECT_TRUE(shown()); // Enter in the description starts a line
        d->BitBtn_Ende.Click();
    }));
    // An empty title is handed on as "keine Terminbezeichnung". The field itself stays empty, as
    // checked below.
    EXPECT_EQ(Bezeichnung, "keine Terminbezeichnung");
    EXPECT_EQ(Beschreibung, "a\nb");
    EXPECT_EQ(Kategorie, "");
    EXPECT_FALSE(MitNummer);
    EXPECT_FALSE(LetzterBenannt);
    EXPECT_EQ(d->Edit_Bezeichnung.Text(), ""); // the default is not written back

    ASSERT_TRUE(export_with([&] {
        // A single space does not count as empty and is handed on unchanged, unlike the empty
        // title above.
        d->Edit_Bezeichnung.SetText(" ");
        d->Edit_Kategorie.SetText("Sport, Kurse");
        d->Memo_Beschreibung.SetFocus();
        // Ctrl+End puts the caret after "a\nb", so the Enter appends a trailing newline.
        send_key(*d, GDK_End, GDK_CONTROL_MASK);
        send_key(*d, GDK_Return);
        d->CheckBox_Nummer.SetChecked(true);
        d->CheckBox_Letzer.SetChecked(true);
        d->BitBtn_Ende.Click();
    }));
    EXPECT_EQ(Bezeichnung, " ");
    EXPECT_EQ(Beschreibung, "a\nb\n");
    EXPECT_EQ(Kategorie, "Sport, Kurse");
    EXPECT_TRUE(MitNummer);
    EXPECT_TRUE(LetzterBenannt);

    // The next showing presents the entries as they were left.
    ASSERT_TRUE(export_with([&] {
        EXPECT_EQ(d->Edit_Bezeichnung.Text(), " ");
        EXPECT_EQ(d->Memo_Beschreibung.Text(), "a\nb\n");
        EXPECT_EQ(d->Edit_Kategorie.Text(), "Sport, Kurse");
        EXPECT_TRUE(d->CheckBox_Nummer.Checked());
        EXPECT_TRUE(d->CheckBox_Letzer.Checked());
        EXPECT_TRUE(d->RadioButton_ohne.Checked());
        d->BitBtn_Ende.Click();
    }));
}

// Seven Tabs from the first stop, Edit_Bezeichnung, lead back to it. Only the checked radio button
// takes part in the tab order. So after checking "mit", Shift+Tab from the title goes through
// RadioButton_mit rather than RadioButton_ohne.
TEST_F(Export, TabOrderAndTheMovingRadioStop) {
    std::vector<std::string> seen, back;
    ASSERT_TRUE(export_with([&] {
        for (int i = 0; i < 7; ++i) {
            send_key(*d, GDK_Tab);
            seen.push_back(focused(*d));
        }
        // The two radio buttons are exclusive, so checking "mit" unchecks "ohne", as the last
        // expectation confirms.
        d->RadioButton_mit.SetChecked(true);
        d->Edit_Bezeichnung.SetFocus();
        for (int i = 0; i < 3; ++i) {
            send_key(*d, GDK_ISO_Left_Tab, GDK_SHIFT_MASK);
            back.push_back(focused(*d));
        }
        d->BitBtn_Ende.Click();
    }));
    EXPECT_EQ(seen, (std::vector<std::string>{"CheckBox_Nummer", "Memo_Beschreibung",
                                              "Edit_Kategorie", "BitBtn_Ende", "RadioButton_ohne",
                                              "CheckBox_Letzer", "Edit_Bezeichnung"}));
    EXPECT_EQ(back,
              (std::vector<std::string>{"CheckBox_Letzer", "RadioButton_mit", "BitBtn_Ende"}));
    EXPECT_FALSE(d->RadioButton_ohne.Checked());
}

TEST_F(Export, EnterPressesOkFromEveryControlButTheDescription) {
    const std::array<const char*, 7> names{
        "Edit_Bezeichnung", "CheckBox_Nummer", "Edit_Kategorie",   "BitBtn_Ende",
        "RadioButton_ohne", "CheckBox_Letzer", "Memo_Beschreibung"};
    // Keypad Enter is tried from each control in turn, each in a new showing of the dialog.
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const bool memo = std::string(name) == "Memo_Beschreibung";
        bool still_open = false;
        ASSERT_TRUE(export_with([&] {
            d->Find<ui::TControl>(name).SetFocus();
            send_key(*d, GDK_Escape); // no cancel button: nothing happens
            send_key(*d, GDK_KP_Enter);
            still_open = d->ModalResult() == ui::mrNone; // OK ends the loop once we return
            if (still_open)
                d->BitBtn_Ende.Click();
        }));
        // Only in the description does Enter stay as text. From every other control it ends the
        // dialog as OK.
        EXPECT_EQ(still_open, memo);
        EXPECT_FALSE(d->CheckBox_Nummer.Checked()); // Enter never toggles
        EXPECT_FALSE(d->CheckBox_Letzer.Checked());
        EXPECT_TRUE(d->RadioButton_ohne.Checked());
        // The button closes the description round, so every round, that one included, exports a
        // file.
        EXPECT_TRUE(fs::exists("export.ics"));
    }
    // The description keeps its text between showings, so the one newline typed in the memo round
    // is still there.
    EXPECT_EQ(d->Memo_Beschreibung.Text(), "\n"); // the one Enter that reached the description
}

TEST_F(Export, WindowManagerCloseEndsTheDialogAndTheExportGoesOn) {
    bool modal = false;
    ASSERT_TRUE(export_with([&] {
        // The dialog must be modal and belong to the main window.
        modal = gtk_window_get_modal(d->Window()) &&
                gtk_window_get_transient_for(d->Window()) == f->Window();
        d->Edit_Bezeichnung.SetText("Yoga");
        // A delete event, as sent when the window manager asks to close the window. The event
        // holds its own reference to the window, and gdk_event_free releases it.
        GdkEvent* ev = gdk_event_new(GDK_DELETE);
        ev->any.window = GDK_WINDOW(g_object_ref(GTK_WIDGET(d->Window())->window));
        gtk_main_do_event(ev);
        gdk_event_free(ev);
    }));
    EXPECT_TRUE(modal);
    EXPECT_FALSE(shown());
    // Closing must end only the dialog, not the application. The typed title still counts and is
    // exported.
    EXPECT_FALSE(app->Terminated());
    EXPECT_EQ(Bezeichnung, "Yoga");
    const std::string file = read_file("export.ics");
    EXPECT_NE(file.find("SUMMARY:Yoga\n"), std::string::npos);
    EXPECT_TRUE(f->Image_EXP.Visible());
    // The main window gets the focus back.
    EXPECT_TRUE(pump_until([&] { return f->Active(); }));
}

TEST_F(Export, FileFollowsTheStateAndGoesUnderTheChosenName) {
    // Inputs changed after "Starten" count; the list on screen does not.
    retype(*f, f->Edit_Intervall, "");
    ASSERT_TRUE(export_with([&] {
        d->Edit_Bezeichnung.SetText("Yoga");
        d->RadioButton_mit.SetChecked(true);
        d->BitBtn_Ende.Click();
    }));
    const std::string file = read_file("export260315.ics");
    ASSERT_FALSE(file.empty());
    EXPECT_FALSE(fs::exists("export.ics"));
    size_t n = 0;
    // Each match moves p one past its start, so every occurrence is counted once.
    for (size_t p = 0; (p = file.find("DTSTART;VALUE=DATE:20260816\n", p)) != std::string::npos;
         ++p)
        ++n;
    EXPECT_EQ(n, 3u); // interval 0: every event on the start date
    // Exportliste holds the file's lines, split at '\n' with the newline removed.
    EXPECT_EQ(*Exportliste, [&] {
        std::vector<std::string> lines;
        std::istringstream in(file);
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        return lines;
    }());
    EXPECT_TRUE(f->Image_EXP.Visible());
    EXPECT_FALSE(f->Image_ZW.Visible());
    EXPECT_EQ(f->Memo_Ergebnis.Text(), "16.08.2026\n18.08.2026\n20.08.2026\n");
}

TEST_F(Export, FailedSaveShowsTheErrorAndLeavesTheTick) {
    // A directory under the export's name makes the save fail.
    fs::create_directory("export.ics");
    ASSERT_TRUE(export_with([&] { d->BitBtn_Ende.Click(); }));
    // Exactly one error comes through the exception hook.
    ASSERT_EQ(errors.size(), 1u);
    // The reason in the words of the system's language, as GTK set it up.
    EXPECT_EQ(errors[0],
              std::string("Unable to create file \"export.ics\": ") + std::strerror(EISDIR));
    EXPECT_FALSE(f->Image_EXP.Visible());
    // The list is built before the save: 5 lines plus 9 per event, which is 5 + 3 × 9 = 32 for 3
    // events.
    EXPECT_EQ(Exportliste->size(), 5u + 3 * 9); // the list was built all the same
    EXPECT_TRUE(f->Button_Export.Enabled());

    // Once the name is free again the next export succeeds and shows the tick.
    fs::remove("export.ics");
    ASSERT_TRUE(export_with([&] { d->BitBtn_Ende.Click(); }));
    // errors is never cleared, so a size still of 1 means the retry added no error.
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_TRUE(f->Image_EXP.Visible());
}

TEST_F(Export, TickSaysWhereTheFileWentAndTheRecentFilesListIt) {
    const std::string dir = fs::current_path().string();
    // The tick image's tooltip, as a string; empty when none is set.
    const auto tooltip = [&] {
        gchar* text = gtk_widget_get_tooltip_text(f->Image_EXP.Widget());
        std::string copy = text ? text : "";
        g_free(text);
        return copy;
    };
    // {URI: MIME type} of the recent files, read by GLib's own parser once the entries added so
    // far are written.
    const auto recent = [] {
        // Waits up to 10 seconds for pending recent-file entries to be written, so the file read
        // below is complete.
        EXPECT_TRUE(ui::finish_recent_files(std::chrono::seconds(10)));
        std::map<std::string, std::string> entries;
        GBookmarkFile* list = g_bookmark_file_new();
        // The list sits under the data directory that ProgramTest::SetUp pointed into its own
        // temporary directory.
        const std::string file = std::string(g_get_user_data_dir()) + "/recently-used.xbel";
        // A missing or unreadable list gives an empty map.
        if (g_bookmark_file_load_from_file(list, file.c_str(), nullptr)) {
            gchar** uris = g_bookmark_file_get_uris(list, nullptr);
            for (gchar** u = uris; *u; ++u) {
                gchar* mime = g_bookmark_file_get_mime_type(list, *u, nullptr);
                entries[*u] = mime ? mime : "";
                g_free(mime);
            }
            g_strfreev(uris);
        }
        g_bookmark_file_free(list);
        return entries;
    };
    const auto uri = [&](const char* name) {
        // Built from absolute paths, so the keys match the URIs in the list.
        gchar* u = g_filename_to_uri((dir + "/" + name).c_str(), nullptr, nullptr);
        std::string copy = u;
        g_free(u);
        return copy;
    };
    // No tooltip before the first successful export.
    EXPECT_EQ(tooltip(), "");

    ASSERT_TRUE(export_with([&] { d->BitBtn_Ende.Click(); }));
    EXPECT_EQ(tooltip(), "Gespeichert: " + dir + "/export.ics");
    EXPECT_EQ(recent(), (std::map<std::string, std::string>{{uri("export.ics"), "text/calendar"}}));

    ASSERT_TRUE(export_with([&] {
        d->RadioButton_mit.SetChecked(true);
        d->BitBtn_Ende.Click();
    }));
    EXPECT_EQ(tooltip(), "Gespeichert: " + dir + "/export260315.ics");
    const std::map<std::string, std::string> both{{uri("export.ics"), "text/calendar"},
                                                  {uri("export260315.ics"), "text/calendar"}};
    EXPECT_EQ(recent(), both);

    // A save that fails says nothing new and lists nothing.
    fs::remove("export.ics");
    fs::create_directory("export.ics");
    ASSERT_TRUE(export_with([&] {
        d->RadioButton_ohne.SetChecked(true);
        d->BitBtn_Ende.Click();
    }));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(tooltip(), "Gespeichert: " + dir + "/export260315.ics");
    EXPECT_EQ(recent(), both);
}

// Shows the main window without ever activating it.
class ExportBeforeActivation : public Export {
  protected:
    void SetUp() override {
        before_activation = true;
        Export::SetUp();
    }
};

TEST_F(ExportBeforeActivation, WorksWithoutTheSetUpHavingRun) {
    // Text pasted with the middle button reaches a window that was never activated.
    EXPECT_FALSE(f->Active());
    ASSERT_TRUE(export_with([&] { d->BitBtn_Ende.Click(); }));
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(fs::exists("export.ics"));
}

} // namespace
