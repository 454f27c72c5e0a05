// SPDX-License-Identifier: GPL-3.0-or-later
// Saves that cannot go through, seen from the window: the error is reported, the tick stays
// hidden and the window goes on working.
#include "harness.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace harness;
namespace fs = std::filesystem;

namespace {

class SaveWindow : public ProgramTest {
  protected:
    void SetUp() override {
        LocalClock = [] { return local_noon(2026, 3, 15); };
        ProgramTest::SetUp();
        show_and_activate(*Form1);
        Form1->Calendar1.SetDate({2026, 8, 16});
        Form1->Calendar1.Fire("OnClick");
        retype(*Form1, Form1->Edit_Intervall, "2");
        retype(*Form1, Form1->Edit_Anzahl, "100");
        Form1->BitBtn_Start.Click();
    }
    // The export, with a long description, so that the file is larger than a pipe holds.
    bool export_now() {
        return export_with([] {
            Form_Export->Memo_Beschreibung.SetText(std::string(2000, 'x'));
            Form_Export->BitBtn_Ende.Click();
        });
    }

    WorkingDir cwd;
};

TEST_F(SaveWindow, PipeWithoutAReaderIsReportedAndTheWindowGoesOn) {
    ASSERT_EQ(mkfifo("export.ics", 0644), 0);
    alarm(30); // a save that waits for a reader must end the test, not hang it
    ASSERT_TRUE(export_now());
    ASSERT_EQ(errors.size(), 1u);
    // The reason in the words of the system's language, as GTK set it up.
    EXPECT_EQ(errors[0],
              std::string("Unable to create file \"export.ics\": ") + std::strerror(ENXIO));
    EXPECT_FALSE(Form1->Image_EXP.Visible());
    EXPECT_TRUE(fs::is_fifo("export.ics"));
    EXPECT_GT(Exportliste->size(), 100u * 9); // the list was built all the same

    // The window answers at once: it takes the focus back, and once the name is free the next
    // export goes through and shows the tick.
    EXPECT_TRUE(pump_until([&] { return Form1->Active(); }));
    fs::remove("export.ics");
    ASSERT_TRUE(export_now());
    alarm(0);
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_TRUE(Form1->Image_EXP.Visible());
    EXPECT_GT(fs::file_size("export.ics"), 100u * 2000);
}

// The error of a failed export comes once the dialog is gone and the main window has the focus
// again: an error dialog that appears while the other one leaves is taken by screen readers for
// the window already there, and not announced.
TEST_F(SaveWindow, TheErrorComesOnceTheDialogIsGoneAndTheWindowIsActive) {
    ASSERT_TRUE(fs::create_directory("export.ics"));
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        bool dialog_shown = true, main_active = false;
        app->SetExceptionHook([&](const std::string& m) {
            errors.push_back(m);
            dialog_shown = gtk_widget_get_visible(GTK_WIDGET(Form_Export->Window()));
            main_active = Form1->Active();
        });
        ASSERT_TRUE(export_now());
        ASSERT_EQ(errors.size(), static_cast<std::size_t>(run + 1));
        EXPECT_FALSE(dialog_shown);
        EXPECT_TRUE(main_active);
    }
}

} // namespace
