// SPDX-License-Identifier: GPL-3.0-or-later
// Nothing grows with use: the window's memory after many rounds of a whole session's work is
// that after a few. GTK keeps what it is given for good (an rc string parsed, a style), which
// no leak checker sees, so the process's resident size is what is looked at.
#include "harness.hpp"

#include <cstdio>
#include <fstream>
#include <gdk/gdkkeysyms.h>
#include <unistd.h>

using namespace harness;

namespace {

long resident_kb() {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

class Memory : public ProgramTest {
  protected:
    // A day taken by Enter in the calendar, an interval typed, the series made, copied and
    // exported: each part fits the window's captions again.
    void round(int i) {
        Form1->Calendar1.SetDate({2026, 3, static_cast<unsigned>(1 + i % 28)});
        gtk_widget_grab_focus(Form1->Calendar1.Widget());
        send_key(*Form1, GDK_Return);
        retype(*Form1, Form1->Edit_Intervall, std::to_string(1 + i % 9));
        Form1->BitBtn_Start.Click();
        Form1->Button_ZW.Click();
        ASSERT_TRUE(export_with([] { Form_Export->BitBtn_Ende.Click(); }));
        pump();
    }
    WorkingDir cwd;
};

TEST_F(Memory, AThousandRoundsTakeNoMoreThanTen) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer keeps freed memory aside: the resident size tells nothing";
#endif
    show_and_activate(*Form1);
    for (int i = 0; i < 10; ++i)
        round(i);
    const long after_ten = resident_kb();
    for (int i = 10; i < 1000; ++i) {
        round(i);
        if (HasFatalFailure())
            return;
    }
    const long after_thousand = resident_kb();
    std::printf("resident: %ld KB after 10 rounds, %ld KB after 1000\n", after_ten, after_thousand);
    EXPECT_TRUE(errors.empty());
    EXPECT_LT(after_thousand - after_ten, 4 * 1024) << "KB grown";
}

} // namespace
