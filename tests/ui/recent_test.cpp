// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's recent files, shared with other programs that write the list as they please.
#include "ui/recent.hpp"

#include "bookmark_uris.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <glib.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <set>
#include <thread>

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

// Another program adds its entries as fast as every 10 ms while the program adds 20 of its own.
TEST(RecentFiles, AnotherProgramRewritingTheListMeanwhileKeepsItsEntries) {
    const test::TempDir dir;
    setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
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

    const std::set<std::string> now = uris_in(test::read_file(file));
    int kept = 0, ours = 0;
    for (const std::string& uri : theirs)
        kept += now.count(uri) ? 1 : 0;
    for (const std::string& uri : now)
        ours += uri.find("/export-") != std::string::npos ? 1 : 0;
    std::printf("the other program wrote %zu entries, %d kept; %d of our %d entries are there\n",
                theirs.size(), kept, ours, exports);
    // A program that writes the list in place with no lock can still lose an entry of its own
    // that it writes in the moment between the last look at the list and the rename (or into
    // the old file more than a moment after it); any other loss would be many.
    EXPECT_GT(theirs.size(), 0u);
    EXPECT_GE(kept * 100, static_cast<int>(theirs.size()) * 99);
}

} // namespace
