// SPDX-License-Identifier: GPL-3.0-or-later
// Saves that cannot go through, seen from the window: the error is reported, the tick stays
// hidden and the window goes on working.
#include "../ui/bookmark_uris.hpp"
#include "harness.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sys/stat.h>
#include <thread>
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

TEST_F(SaveWindow, ASlowPipeLeavesTheWindowDrawnWithTheBusyPointer) {
    // A reader that takes a little now and then: the save ends at its bound, and meanwhile the
    // main loop goes on (the window is drawn) and the pointer says the window is busy.
    ASSERT_EQ(mkfifo("export.ics", 0644), 0);
    alarm(30);
    const int reader = open("export.ics", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::atomic<bool> saved{false};
    std::thread trickle([&] {
        char buffer[4096];
        while (!saved) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (read(reader, buffer, sizeof buffer) < 0 && errno != EAGAIN)
                break;
        }
    });
    struct Seen {
        int ticks = 0;
        bool busy_pointer = false;
    } seen;
    const guint ticking = g_timeout_add(
        50,
        [](gpointer p) -> gboolean {
            auto* s = static_cast<Seen*>(p);
            ++s->ticks;
            GdkCursor* c = gdk_window_get_cursor(GTK_WIDGET(Form1->Window())->window);
            s->busy_pointer |= c && gdk_cursor_get_cursor_type(c) == GDK_WATCH;
            return TRUE;
        },
        &seen);
    int ticks_before = 0;
    ASSERT_TRUE(export_with([&] {
        ticks_before = seen.ticks;
        Form_Export->Memo_Beschreibung.SetText(std::string(2000, 'x')); // more than a pipe holds
        Form_Export->BitBtn_Ende.Click();
    }));
    const int ticks_during = seen.ticks - ticks_before;
    g_source_remove(ticking);
    saved = true;
    trickle.join();
    close(reader);
    alarm(0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Stream write error");
    EXPECT_FALSE(Form1->Image_EXP.Visible());
    EXPECT_GE(ticks_during, 10) << "the main loop stood still during the save";
    EXPECT_TRUE(seen.busy_pointer);
    EXPECT_EQ(gdk_window_get_cursor(GTK_WIDGET(Form1->Window())->window), nullptr);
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

// --- The desktop's recent files, as other programs may leave them. Whatever lies at the list's
// name, the export is done and the window answers at once; a list that can be used keeps every
// other entry and gets the export's, and one that cannot is left exactly as it was.

std::string list_file() {
    return std::string(g_get_user_data_dir()) + "/recently-used.xbel";
}

std::string bytes_of_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using test::uris_in;

// Another program's list of n entries.
std::string others_list(int n) {
    std::vector<std::string> uris;
    for (int i = 0; i < n; ++i)
        uris.push_back("file:///home/anna/Dokumente/brief-" + std::to_string(i) + ".odt");
    return test::list_of(uris, "application/vnd.oasis.opendocument.text", "Schreiben",
                         "schreiben %u");
}

TEST_F(SaveWindow, WhateverTheRecentListIsTheWindowAnswersAtOnceAndOthersEntriesStay) {
    enum class List { pipe, link_to_zero, cut_short, large };
    struct ListCase {
        const char* name;
        List list;
    };
    static constexpr ListCase cases[] = {
        {"a pipe", List::pipe},
        {"a link to /dev/zero", List::link_to_zero},
        {"a list cut short", List::cut_short},
        {"30,000 entries", List::large},
    };
    const std::string file = list_file();
    const std::string ours = [] {
        gchar* uri =
            g_filename_to_uri((fs::current_path() / "export.ics").c_str(), nullptr, nullptr);
        std::string copy = uri;
        g_free(uri);
        return copy;
    }();
    alarm(240); // a window that waits for the list must end the test, not hang it
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(fs::path(file).parent_path());
        std::string before;
        switch (c.list) {
        case List::pipe:
            ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
            break;
        case List::link_to_zero:
            fs::create_symlink("/dev/zero", file);
            break;
        case List::cut_short:
            before = others_list(200);
            before.resize(before.size() - 150);
            break;
        case List::large:
            before = others_list(30000);
            break;
        }
        if (!before.empty()) {
            std::ofstream(file, std::ios::binary) << before;
        }

        auto clicked = std::chrono::steady_clock::now();
        ASSERT_TRUE(export_with([&] {
            clicked = std::chrono::steady_clock::now();
            Form_Export->BitBtn_Ende.Click();
        }));
        const auto took = std::chrono::steady_clock::now() - clicked;
        EXPECT_LT(took, std::chrono::seconds(1));
        EXPECT_TRUE(errors.empty());
        EXPECT_TRUE(Form1->Image_EXP.Visible());
        EXPECT_TRUE(pump_until([&] { return Form1->Active(); }, 1000));

        const auto written = std::chrono::steady_clock::now();
        ASSERT_TRUE(ui::finish_recent_files(std::chrono::seconds(120))); // on a loaded machine
        std::printf("%s: the export took %lld ms, the list %lld ms more beside the window\n",
                    c.name, static_cast<long long>(took / std::chrono::milliseconds(1)),
                    static_cast<long long>((std::chrono::steady_clock::now() - written) /
                                           std::chrono::milliseconds(1)));
        switch (c.list) {
        case List::pipe:
            EXPECT_TRUE(fs::is_fifo(file));
            break;
        case List::link_to_zero:
            EXPECT_TRUE(fs::is_symlink(file));
            EXPECT_EQ(fs::read_symlink(file), "/dev/zero");
            break;
        case List::cut_short:
            EXPECT_EQ(bytes_of_file(file), before) << "a list that does not parse was changed";
            break;
        case List::large: {
            std::set<std::string> expected = uris_in(before);
            ASSERT_EQ(expected.size(), 30000u);
            expected.insert(ours);
            EXPECT_TRUE(uris_in(bytes_of_file(file)) == expected)
                << uris_in(bytes_of_file(file)).size() << " entries";
            break;
        }
        }
        EXPECT_EQ(fs::remove_all(fs::path(file).parent_path()) > 0, true);
    }
    alarm(0);
}

} // namespace
