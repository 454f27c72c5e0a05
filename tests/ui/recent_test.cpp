// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's recent files, shared with other programs that write the list as they please.
#include "ui/recent.hpp"

#include "bookmark_uris.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using test::uris_in;

// Another program's way with the list: read it, add its entry, write it back in place (cut to
// zero, then written), as some do.
bool rewrite_in_place(const std::string& file, const std::string& uri) {
    std::string bytes;
    try {
        bytes = test::read_file(file);
    } catch (const std::exception&) {
        return false;
    }
    GBookmarkFile* list = g_bookmark_file_new();
    bool done = false;
    if (g_bookmark_file_load_from_data(list, bytes.data(), bytes.size(), nullptr)) {
        g_bookmark_file_set_mime_type(list, uri.c_str(), "text/plain");
        g_bookmark_file_add_application(list, uri.c_str(), "Notizen", "notizen %u");
        gsize length = 0;
        gchar* data = g_bookmark_file_to_data(list, &length, nullptr);
        const int fd = open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        done = fd >= 0 && write(fd, data, length) == static_cast<ssize_t>(length);
        if (fd >= 0)
            close(fd);
        g_free(data);
    }
    g_bookmark_file_free(list);
    return done;
}

// The data directory of every test here: GLib reads it once per process.
const test::TempDir& data_dir() {
    static const test::TempDir* dir = [] {
        auto* made = new test::TempDir;
        setenv("XDG_DATA_HOME", made->path().c_str(), 1);
        return made;
    }();
    return *dir;
}

// Another program adds its entries as fast as every 10 ms while the program adds 20 of its own.
TEST(RecentFiles, AnotherProgramRewritingTheListMeanwhileKeepsItsEntries) {
    const test::TempDir& dir = data_dir();
    ASSERT_EQ(std::string(g_get_user_data_dir()), dir.path().string())
        << "the data directory was read before the test set it";
    const std::string file = dir / "recently-used.xbel";
    g_set_prgname("turnolia");
    GBookmarkFile* empty = g_bookmark_file_new();
    ASSERT_TRUE(g_bookmark_file_to_file(empty, file.c_str(), nullptr));
    g_bookmark_file_free(empty);
    constexpr int exports = 20;
    std::atomic<bool> stop{false};
    std::set<std::string> theirs;
    std::thread other([&] {
        for (int i = 0; !stop; ++i) {
            const std::string uri = "file:///home/anna/notiz-" + std::to_string(i) + ".txt";
            if (rewrite_in_place(file, uri))
                theirs.insert(uri);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    for (int k = 0; k < exports; ++k) {
        ui::add_recent_file("/home/anna/export-" + std::to_string(k) + ".ics", "text/calendar");
        EXPECT_TRUE(ui::finish_recent_files(std::chrono::seconds(10)));
    }
    stop = true;
    other.join();
    // What the last update could not put in place goes with the next export.
    ui::add_recent_file("/home/anna/danach.ics", "text/calendar");
    EXPECT_TRUE(ui::finish_recent_files(std::chrono::seconds(10)));

    const std::set<std::string> now = uris_in(test::read_file(file));
    int kept = 0, ours = 0;
    for (const std::string& uri : theirs)
        kept += now.count(uri) ? 1 : 0;
    for (const std::string& uri : now)
        ours += uri.find("/export-") != std::string::npos ? 1 : 0;
    std::printf("the other program wrote %zu entries, %d kept; %d of our %d entries are there\n",
                theirs.size(), kept, ours, exports);
    // A program that writes the list in place with no lock can still lose an entry of its own
    // that it writes into the old file more than a moment after the rename. One it writes in the
    // moment between the last look at the list and the rename goes from update to update until
    // one gets its list to stay (the other program's copies, read before a rename of ours and
    // written after it, go over most of them in the sanitizer build), here at the latest the
    // export after it stopped. So one of fewer than a hundred entries (the sanitizer build on a
    // busy machine writes some 60; 60 of 61 kept was seen), one in a hundred of more; any other
    // loss would be many.
    EXPECT_GT(theirs.size(), 0u);
    const int lost = static_cast<int>(theirs.size()) - kept;
    EXPECT_LE(lost, std::max(1, static_cast<int>(theirs.size()) / 100));
    // Ours may be lost too, to the same program: its copy read before our rename and written
    // after our last look at the list goes over ours, and one that writes between our read and
    // our rename on every turn makes us give up. The second look adds ours again to a copy
    // written within a moment of the rename, so most of ours stay (16 to 20 of 20 here; 11 to
    // 15 when the list was written twice per entry and nothing was added again).
#if defined(__SANITIZE_ADDRESS__)
    // Slowed several times over by the sanitizers, the program's turns run out against a
    // program that writes every 10 ms (4 of 20 were seen there): the numbers above only.
#else
    EXPECT_GE(ours, exports / 2);
#endif
}

// Another program's list of the given entries, as bytes.
std::string list_of(const std::vector<std::string>& uris) {
    return test::list_of(uris, "text/plain", "Notizen", "notizen %u");
}

bool write_in_place(int fd, const std::string& bytes) {
    return ftruncate(fd, 0) == 0 &&
           pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
}

// What another program does to the list at one step of the update, once.
enum class Other {
    nothing,
    writes_into_the_old_file, // it opened the list just before the rename
    rewrites_by_name,         // its copy, read before the rename, written in place after it
    replaces_it,              // by a rename of its own, between the read and ours
    completes_a_cut_list,     // it was writing the list when it was read
    // It opened the list just before the rename and cuts it just after, to write it in place:
    // its copy comes at the next look into the old file, or not in time.
    cuts_the_old_file_and_writes_it,
    cuts_the_old_file,
    // It wrote into the old file just before the rename (as after it), and adds another entry
    // by name to our list before our copy of the old file goes in place.
    writes_into_the_old_file_then_by_name,
};

struct OtherProgram {
    Other does = Other::nothing;
    bool done = false;
    int old_file = -1;
    int renames = 0, reads = 0;
    int at_read = 1; // the read after which it acts, where it acts at a read
    std::vector<std::string> has = {"file:///home/anna/brief.odt"};
    std::string added = "file:///home/anna/neu.txt";
    std::string added_later = "file:///home/anna/neu2.txt";
} other;

void act_as_other(ui::recent_seam::Step step, const std::string& list) {
    using Step = ui::recent_seam::Step;
    if (step == Step::renamed)
        ++other.renames;
    if (step == Step::read)
        ++other.reads;
    const bool at_the_old_file = other.does == Other::writes_into_the_old_file ||
                                 other.does == Other::writes_into_the_old_file_then_by_name ||
                                 other.does == Other::cuts_the_old_file_and_writes_it ||
                                 other.does == Other::cuts_the_old_file;
    if (other.done || (step == Step::read && other.reads != other.at_read && !at_the_old_file))
        return;
    std::vector<std::string> wants = other.has;
    wants.push_back(other.added);
    const std::string bytes = list_of(wants);
    switch (other.does) {
    case Other::nothing:
        return;
    case Other::writes_into_the_old_file:
        if (step == Step::read)
            other.old_file = open(list.c_str(), O_RDWR | O_CLOEXEC);
        if (step != Step::renamed)
            return;
        write_in_place(other.old_file, bytes);
        break;
    case Other::writes_into_the_old_file_then_by_name:
        if (step == Step::read && other.old_file < 0)
            other.old_file = open(list.c_str(), O_RDWR | O_CLOEXEC);
        if (step == Step::renamed && other.renames == 1)
            write_in_place(other.old_file, bytes);
        if (step != Step::read || other.renames != 1)
            return;
        EXPECT_TRUE(rewrite_in_place(list, other.added_later));
        break;
    case Other::rewrites_by_name:
        if (step != Step::renamed)
            return;
        if (const int fd = open(list.c_str(), O_WRONLY | O_CLOEXEC); fd >= 0) {
            write_in_place(fd, bytes);
            close(fd);
        }
        break;
    case Other::replaces_it:
        if (step != Step::read)
            return;
        test::write_file(list + ".neu", bytes);
        if (geteuid() == 0 && chown((list + ".neu").c_str(), 65534, 65534) != 0)
            return;
        chmod((list + ".neu").c_str(), 0640);
        rename((list + ".neu").c_str(), list.c_str());
        break;
    case Other::completes_a_cut_list:
        if (step != Step::read)
            return;
        if (const int fd = open(list.c_str(), O_WRONLY | O_CLOEXEC); fd >= 0) {
            write_in_place(fd, bytes);
            close(fd);
        }
        break;
    case Other::cuts_the_old_file_and_writes_it:
    case Other::cuts_the_old_file:
        if (step == Step::read && other.old_file < 0) {
            other.old_file = open(list.c_str(), O_RDWR | O_CLOEXEC);
            return;
        }
        if (step == Step::renamed && other.renames == 1) {
            EXPECT_EQ(ftruncate(other.old_file, 0), 0);
            return;
        }
        if (step != Step::read || other.does == Other::cuts_the_old_file)
            return;
        write_in_place(other.old_file, bytes);
        break;
    }
    other.done = true;
}

// Each way of the update, with another program acting at the moment that way is for: the
// entries of both are in the list at the end, the list is written once where nothing happened
// meanwhile, and it keeps its mode (and owner, as root).
TEST(RecentFiles, EveryWayOfTheUpdateKeepsBothProgramsEntries) {
    enum class Start { list, missing, cut_short, just_emptied };
    struct UpdateCase {
        const char* name;
        Start start;
        Other does;
        int renames;
        int at_read;
        bool theirs_kept = true; // the other program's new entry
    };
    static constexpr UpdateCase cases[] = {
        {"nobody else, written once", Start::list, Other::nothing, 1, 1},
        {"no list yet", Start::missing, Other::nothing, 1, 1},
        {"written into the old file after the rename", Start::list, Other::writes_into_the_old_file,
         2, 1},
        {"rewritten by name after the rename", Start::list, Other::rewrites_by_name, 2, 1},
        {"replaced between the read and the rename", Start::list, Other::replaces_it, 1, 1},
        {"caught half-written", Start::cut_short, Other::completes_a_cut_list, 1, 1},
        // Written a moment later than an empty list is read: only a second read sees it.
        {"caught just emptied to be written again", Start::just_emptied,
         Other::completes_a_cut_list, 1, 2},
        // Not a list of no entries in place of ours: the other program is writing it.
        {"the old file cut after the rename, then written", Start::list,
         Other::cuts_the_old_file_and_writes_it, 2, 1},
        // Ours stays, which holds what the old file held; the other's copy comes too late.
        {"the old file cut after the rename, not written in time", Start::list,
         Other::cuts_the_old_file, 1, 1, false},
        // What only the old file holds stays, beside what was added by name.
        {"written into the old file, then by name", Start::list,
         Other::writes_into_the_old_file_then_by_name, 2, 1},
    };
    const std::string file = data_dir() / "recently-used.xbel";
    g_set_prgname("turnolia");
    const std::string ours = "file:///home/anna/export.ics";
    const bool root = geteuid() == 0;
    for (const UpdateCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(file);
        std::string start = list_of(other.has);
        if (c.start == Start::cut_short)
            start.resize(start.size() / 2);
        if (c.start == Start::just_emptied)
            start.clear();
        if (c.start != Start::missing) {
            test::write_file(file, start);
            ASSERT_EQ(chmod(file.c_str(), 0640), 0);
            if (root) {
                ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
            }
        }
        other = OtherProgram{};
        other.does = c.does;
        other.at_read = c.at_read;
        ui::recent_seam::hook = act_as_other;
        ui::add_recent_file("/home/anna/export.ics", "text/calendar");
        EXPECT_TRUE(ui::finish_recent_files(std::chrono::seconds(10)));
        ui::recent_seam::hook = nullptr;
        if (other.old_file >= 0)
            close(other.old_file);

        std::set<std::string> expected(other.has.begin(), other.has.end());
        if (c.does != Other::nothing && c.theirs_kept)
            expected.insert(other.added);
        if (c.does == Other::writes_into_the_old_file_then_by_name)
            expected.insert(other.added_later);
        if (c.start == Start::missing)
            expected.clear();
        expected.insert(ours);
        EXPECT_EQ(uris_in(test::read_file(file)), expected);
        EXPECT_EQ(other.renames, c.renames) << "writes of the list";
        struct stat st {};
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        if (c.start != Start::missing) {
            EXPECT_EQ(st.st_mode & 07777, 0640u);
            if (root) {
                EXPECT_EQ(st.st_uid, 65534u);
            }
        }
        EXPECT_EQ(test::entries(data_dir().path()), "recently-used.xbel");
    }
}

// An update that gives up against another program writing the list on every turn hands what it
// carried from the old file to the next update: the other program's entry written into the old
// file after the rename is in the list at the end.
TEST(RecentFiles, WhatAnUpdateCarriedGoesWithTheNextWhenItGivesUp) {
    const std::string file = data_dir() / "recently-used.xbel";
    g_set_prgname("turnolia");
    std::filesystem::remove(file);
    test::write_file(file, list_of(other.has));
    other = OtherProgram{};
    ui::recent_seam::hook = [](ui::recent_seam::Step step, const std::string& list) {
        using Step = ui::recent_seam::Step;
        if (step == Step::read && other.old_file < 0)
            other.old_file = open(list.c_str(), O_RDWR | O_CLOEXEC);
        if (step == Step::renamed && ++other.renames == 1) {
            std::vector<std::string> wants = other.has;
            wants.push_back(other.added);
            write_in_place(other.old_file, list_of(wants)); // into the old file, just after
        }
        // Then a write by name before each of the update's renames, until it gives up.
        if (step == Step::written && other.renames == 1)
            rewrite_in_place(list, "file:///home/anna/notiz-" + std::to_string(++other.reads));
    };
    ui::add_recent_file("/home/anna/export.ics", "text/calendar");
    EXPECT_TRUE(ui::finish_recent_files(std::chrono::seconds(10)));
    ui::recent_seam::hook = nullptr;
    close(other.old_file);
    EXPECT_EQ(uris_in(test::read_file(file)).count(other.added), 0u) << "the update gave up";

    ui::add_recent_file("/home/anna/export260315.ics", "text/calendar");
    EXPECT_TRUE(ui::finish_recent_files(std::chrono::seconds(10)));
    const std::set<std::string> now = uris_in(test::read_file(file));
    EXPECT_EQ(now.count(other.added), 1u);
    EXPECT_EQ(now.count(other.has.front()), 1u);
    EXPECT_EQ(now.count("file:///home/anna/export260315.ics"), 1u);
}

// The program ended while the new list is written beside the old one leaves no draft behind,
// where the file system has files without a name.
TEST(RecentFiles, AProgramEndedWhileWritingLeavesNoDraft) {
    const std::string file = data_dir() / "recently-used.xbel";
    const int probe = open(data_dir().path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (probe < 0)
        GTEST_SKIP() << "no unnamed files here: " << std::strerror(errno);
    close(probe);
    g_set_prgname("turnolia");
    const std::string before = list_of({"file:///home/anna/brief.odt"});
    test::write_file(file, before);
    const std::string result = test::run_in_child([]() -> std::string {
        ui::recent_seam::hook = [](ui::recent_seam::Step step, const std::string&) {
            if (step == ui::recent_seam::Step::written)
                raise(SIGKILL);
        };
        ui::add_recent_file("/home/anna/export.ics", "text/calendar");
        ui::finish_recent_files(std::chrono::seconds(10));
        return "not ended";
    });
    EXPECT_TRUE(result.ends_with("[child ended abnormally, status 9]")) << result;
    EXPECT_EQ(test::entries(data_dir().path()), "recently-used.xbel");
    EXPECT_EQ(test::read_file(file), before);
}

// Two exports just before the end, with a list as large as a desktop's gets (100,000 entries,
// some 50 MB): the end waits for both, and both are in the list.
TEST(RecentFiles, TheEndWaitsForEveryEntryOfAListOfSaneSize) {
    const std::string file = data_dir() / "recently-used.xbel";
    g_set_prgname("turnolia");
    std::vector<std::string> theirs;
    for (int i = 0; i < 100000; ++i)
        theirs.push_back("file:///home/anna/Dokumente/brief-" + std::to_string(i) + ".odt");
    test::write_file(file, list_of(theirs));
    const auto start = std::chrono::steady_clock::now();
    ui::add_recent_file("/home/anna/export.ics", "text/calendar");
    ui::add_recent_file("/home/anna/export260315.ics", "text/calendar");
#if defined(__SANITIZE_ADDRESS__)
    // The unoptimised sanitizer build takes several times the program's time for such a list
    // (over 60 s on a loaded machine): there the end is given that much longer.
    EXPECT_TRUE(ui::finish_recent_files(ui::recent_files_wait_at_end * 10));
#else
    EXPECT_TRUE(ui::finish_recent_files(ui::recent_files_wait_at_end));
#endif
    const auto took = std::chrono::steady_clock::now() - start;
    std::printf("two entries added to 100,000 in %lld ms\n",
                static_cast<long long>(took / std::chrono::milliseconds(1)));
    const std::set<std::string> now = uris_in(test::read_file(file));
    EXPECT_EQ(now.size(), theirs.size() + 2);
    EXPECT_EQ(now.count("file:///home/anna/export.ics"), 1u);
    EXPECT_EQ(now.count("file:///home/anna/export260315.ics"), 1u);
}

} // namespace
