// SPDX-License-Identifier: GPL-3.0-or-later
// The command line makes the file that the window's export makes for the same inputs.
#include "harness.hpp"

#include <glib.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <sys/wait.h>

using namespace harness;
namespace fs = std::filesystem;

namespace {

// Reads the file as bytes, line by line. getline drops each '\n', so a final newline adds no empty
// line. A file that cannot be opened gives an empty vector.
std::vector<std::string> lines_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

// The lines that differ from run to run, blanked; their values go to uids.
std::vector<std::string> masked(std::vector<std::string> lines, std::set<std::string>& uids) {
    // The lines come by value, so the caller's vector stays unchanged. Each UID value goes into a
    // set, so repeated UIDs in one file collapse and the set's size counts distinct ones. DTSTAMP
    // values are only blanked, not kept.
    for (std::string& l : lines) {
        if (l.starts_with("UID:")) {
            uids.insert(l.substr(4));
            l = "UID:*";
        } else if (l.starts_with("DTSTAMP:")) {
            l = "DTSTAMP:*";
        }
    }
    return lines;
}

// Runs the program's binary as a script would, without a display. Returns the exit status.
int run_binary(const std::vector<std::string>& args, std::string& errors) {
    // argv[0] is the built binary's path. The pointers into args stay valid only as long as args,
    // which covers the blocking spawn.
    std::vector<gchar*> argv{const_cast<gchar*>(TURNOLIA_BINARY)};
    for (const std::string& a : args)
        argv.push_back(const_cast<gchar*>(a.c_str()));
    // g_spawn_sync needs a null-terminated argv.
    argv.push_back(nullptr);
    // A copy of this process's environment without DISPLAY, so the child runs as from a script
    // with no X server. The copy is freed right after the spawn.
    gchar** env = g_environ_unsetenv(g_get_environ(), "DISPLAY");
    gchar* err = nullptr;
    gint status = -1;
    GError* error = nullptr;
    // Blocks until the child exits. Its stdout is discarded and its stderr is collected into err
    // for the caller.
    const gboolean spawned = g_spawn_sync(nullptr, argv.data(), env, G_SPAWN_STDOUT_TO_DEV_NULL,
                                          nullptr, nullptr, nullptr, &err, &status, &error);
    g_strfreev(env);
    // A failure to start is reported as -1 with GLib's message. This keeps it apart from any exit
    // code.
    if (!spawned) {
        errors = error->message;
        g_error_free(error);
        return -1;
    }
    errors = err;
    g_free(err);
    // Only a normal exit gives its code. Death by a signal also yields -1, so a caller checking
    // for 0 fails in both cases.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One row of inputs. The same strings go into the window's fields and into the command-line
// options, so both sides see identical text.
struct Inputs {
    int year;
    unsigned month, day;
    const char* interval; // as typed into the field, and given to --every
    bool weeks;
    const char* count; // likewise
    const char* title;
    const char* description;
    const char* category;
    bool numbered, mark_last;
};

// Each test starts with the main window shown and active. The working directory is a fresh
// temporary one, where the window's export writes export.ics.
class CliVsWindow : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        show_and_activate(*Form1);
    }

    // The window's way: the inputs, "Starten", then the export dialog filled in and closed.
    void export_in_window(const Inputs& in) {
        // The date goes in through the calendar and its OnClick handler. Interval and count are
        // retyped as keystrokes, so the fields react as they would to a user.
        TForm1& f = *Form1;
        TForm_Export& d = *Form_Export;
        f.Calendar1.SetDate({in.year, in.month, in.day});
        f.Calendar1.Fire("OnClick");
        retype(f, f.Edit_Intervall, in.interval);
        (in.weeks ? f.RadioButton_Wochen : f.RadioButton_Tage).SetChecked(true);
        retype(f, f.Edit_Anzahl, in.count);
        // "Starten" comes first, so there is a computed series to export. export_with then clicks
        // Export and fills the modal dialog from a timer.
        f.BitBtn_Start.Click();
        ASSERT_TRUE(export_with([&] {
            d.Edit_Bezeichnung.SetText(in.title);
            d.Memo_Beschreibung.SetText(in.description);
            d.Edit_Kategorie.SetText(in.category);
            d.CheckBox_Nummer.SetChecked(in.numbered);
            d.CheckBox_Letzer.SetChecked(in.mark_last);
            // "ohne" keeps the plain name export.ics, which the test reads back.
            d.RadioButton_ohne.SetChecked(true);
            d.BitBtn_Ende.Click();
        })) << "the export dialog did not close";
    }

    // The start is rendered as day.month.year. For example, 2026, 8, 16 gives
    // "--start=16.08.2026". Interval and count pass as raw text, so values like "$A" or " 1" reach
    // the binary unchanged.
    static std::vector<std::string> arguments(const Inputs& in, const std::string& file) {
        char start[16];
        std::snprintf(start, sizeof start, "%02u.%02u.%04d", in.day, in.month, in.year);
        std::vector<std::string> args{std::string("--start=") + start,
                                      std::string("--every=") + in.interval,
                                      in.weeks ? "--weeks" : "--days",
                                      std::string("--count=") + in.count,
                                      std::string("--title=") + in.title,
                                      std::string("--description=") + in.description,
                                      std::string("--category=") + in.category,
                                      "--ics=" + file};
        // The two flags are added only when set; leaving them out means off.
        if (in.numbered)
            args.push_back("--numbered");
        if (in.mark_last)
            args.push_back("--mark-last");
        return args;
    }

    // Built with the fixture, before SetUp runs. So the window and the binary both write into a
    // new temporary directory, which is removed afterwards.
    WorkingDir cwd;
};

// The cases mix hard inputs: non-ASCII letters, commas, semicolons, a backslash and newlines in
// the texts; a non-numeric, percent-signed or blank-padded interval and count; empty or blank
// texts; and a start year near 9999.
TEST_F(CliVsWindow, SameLinesButUidAndDtstamp) {
    static const Inputs cases[] = {
        {2026, 8, 16, "2", true, "100", "Gie\u00dfen, B\u00fcro; Flur", "T\u00f6pfe\nim Flur\\",
         "Haushalt,B\u00fcro", true, true},
        {2028, 2, 28, "$A", false, "%11", "", "", "", false, true},
        {2026, 12, 30, " 1", false, "1", " ", " ", " ", true, false},
        {9990, 12, 1, "0x7fffffff", true, "100", "Ende", "a\n\nb\n", "", true, true},
    };
    int n = 0;
    for (const Inputs& in : cases) {
        SCOPED_TRACE("case " + std::to_string(++n));
        // Clears the previous case's export, so stale lines cannot pass the comparison.
        fs::remove("export.ics");
        export_in_window(in);
        // The window's exception hook collects errors; an empty list means the export ran through.
        ASSERT_TRUE(errors.empty()) << errors.front();
        const std::string cli_file = (cwd.path() / "cli.ics").string();
        std::string err;
        // The command line writes to an absolute path in the same directory. It must exit with 0
        // and print nothing on stderr.
        ASSERT_EQ(run_binary(arguments(in, cli_file), err), 0) << err;
        EXPECT_EQ(err, "");

        std::set<std::string> window_uids, cli_uids;
        const auto window = masked(lines_of("export.ics"), window_uids);
        const auto cli = masked(lines_of(cli_file), cli_uids);
        // Apart from the blanked UID and DTSTAMP values, both files must agree line for line, in
        // count and order.
        EXPECT_EQ(cli, window);
        // Both drew their own UIDs, of the same form.
        const std::size_t events = static_cast<std::size_t>(Anzahl);
        EXPECT_EQ(window_uids.size(), events);
        EXPECT_EQ(cli_uids.size(), events);
        // A braced uppercase hex identifier in groups of 8, 4, 4, 4 and 12 digits.
        const std::regex form("\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}");
        for (const std::string& uid : cli_uids) {
            EXPECT_TRUE(std::regex_match(uid, form)) << uid;
            // No UID from the command line may occur in the window's file, so the two runs must
            // draw their UIDs separately.
            EXPECT_EQ(window_uids.count(uid), 0u) << uid;
        }
    }
}

} // namespace
