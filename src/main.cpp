// SPDX-License-Identifier: GPL-3.0-or-later
// Turnolia: plans a repeating appointment and exports it as an iCalendar file.
#include "Turnolia1.hpp"
#include "cli.hpp"
#include "turnolia2.hpp"
#include "ui/application.hpp"
#include "ui/recent.hpp"

#include <csignal>
#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    // A file-size limit makes a write fall short, reported like a full disk, instead of killing us.
    std::signal(SIGXFSZ, SIG_IGN);
    // The command line's options come first; without them the window starts as ever.
    if (const auto status = cli::run(argc, argv, [] { return gtk_get_option_group(FALSE); }))
        return *status;
    ui::TApplication app(argc, argv);
    try {
        app.SetScaled(true);
        app.Initialize("/turnolia/images/mainicon.png");
        app.CreateForm(Form1);
        app.CreateForm(Form_Export);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", g_get_prgname(), e.what());
        return 1;
    }
    app.Run();
    ReleaseTexts();
    app.DestroyForms();
    // An export just before the end still gets its entry among the recent files (entries that
    // wait go into one write), once the windows are gone, unless it takes unduly long.
    ui::finish_recent_files(ui::recent_files_wait_at_end);
    return 0;
}
