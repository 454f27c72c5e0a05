// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/recent.hpp"

#include "ui/glib_ptr.hpp"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace ui {

namespace {

// The list is the user's, shared with every program of the desktop, so it is read and written
// here with GLib's bookmark file rather than through GTK's recent manager: that one reads the
// list on the main loop with a blocking, unbounded read (a pipe at the name froze the window,
// a link to /dev/zero ate the memory), takes a list it cannot parse for an empty one and writes
// it back so (losing every other entry), keeps only its own newest entries, and writes its
// whole copy over whatever another program wrote meanwhile.

// Far above any list a desktop keeps (30,000 entries are some 15 MB); beyond it the list is
// left alone rather than read into memory.
constexpr off_t largest_list = 64 * 1024 * 1024;

// A list caught half-written by another program does not parse, nor does one whose name was
// swapped while it was read: it is read again a few times before it is left alone.
constexpr int attempts = 5;

struct Entry {
    std::string list; // the list's file
    std::string uri, mime_type, app_name, exec;
};

// Which file a name held when it was read: another program that rewrites the list (in place or
// by a rename) changes one of these.
struct Version {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{}, ctime{};
};

bool operator==(const Version& a, const Version& b) {
    return a.exists == b.exists &&
           (!a.exists || (a.dev == b.dev && a.ino == b.ino && a.size == b.size &&
                          a.mtime.tv_sec == b.mtime.tv_sec && a.mtime.tv_nsec == b.mtime.tv_nsec &&
                          a.ctime.tv_sec == b.ctime.tv_sec && a.ctime.tv_nsec == b.ctime.tv_nsec));
}

Version version_of(const struct stat& st) {
    return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// What is at the name now, without following a link; nullopt when it cannot be told.
std::optional<Version> version_at(const std::string& file) {
    struct stat st {};
    if (lstat(file.c_str(), &st) == 0)
        return version_of(st);
    if (errno == ENOENT)
        return Version{};
    return std::nullopt;
}

enum class Read { missing, read, leave_alone };

// Reads the open list whole, when it is a regular file of a sane size.
Read read_open(int fd, std::string& bytes, Version& version) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > largest_list)
        return Read::leave_alone;
    bytes.assign(static_cast<std::size_t>(st.st_size) + 1, '\0');
    std::size_t have = 0;
    ssize_t n = 0;
    while (have < bytes.size() && ((n = pread(fd, bytes.data() + have, bytes.size() - have,
                                              static_cast<off_t>(have))) > 0 ||
                                   (n < 0 && errno == EINTR)))
        have += n > 0 ? static_cast<std::size_t>(n) : 0;
    // Grown while read (being written): read again.
    if (n < 0 || have > static_cast<std::size_t>(st.st_size))
        return Read::leave_alone;
    bytes.resize(have);
    version = version_of(st);
    return Read::read;
}

// Reads the list only when it is a regular file of a sane size: a link, a pipe, a device or a
// directory at its name is none of ours to read or replace. Nothing here can wait: a pipe opens
// at once without blocking and is then refused by its kind. The list read stays open in `held`.
Read read_list(const std::string& file, std::string& bytes, Version& version, int& held) {
    held = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (held < 0)
        return errno == ENOENT ? Read::missing : Read::leave_alone;
    const Read outcome = read_open(held, bytes, version);
    if (outcome != Read::read) {
        close(held);
        held = -1;
    }
    return outcome;
}

// The list with the entry added, as its bytes; empty when the list does not parse.
std::string with_entry(const std::string& bytes, const Entry& e) {
    GBookmarkFile* list = g_bookmark_file_new();
    std::string out;
    if (bytes.empty() ||
        g_bookmark_file_load_from_data(list, bytes.data(), bytes.size(), nullptr)) {
        g_bookmark_file_set_mime_type(list, e.uri.c_str(), e.mime_type.c_str());
        g_bookmark_file_add_application(list, e.uri.c_str(), e.app_name.c_str(), e.exec.c_str());
        gsize length = 0;
        if (gchar* data = g_bookmark_file_to_data(list, &length, nullptr)) {
            out.assign(data, length);
            g_free(data);
        }
    }
    g_bookmark_file_free(list);
    return out;
}

bool write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

enum class Put { done, changed, failed };

// Puts bytes in place of the list by a rename, so that a reader never sees half a list, and only
// while the name still holds what was read: another program's list written meanwhile is read
// again rather than replaced.
Put put_in_place(const std::string& file, const std::string& bytes, const Version& read,
                 std::optional<Version>& renamed_as) {
    const GCharPtr dir(g_path_get_dirname(file.c_str()));
    GCharPtr draft(g_build_filename(dir.get(), ".recently-used.xbel.XXXXXX", nullptr));
    const int fd = g_mkstemp_full(draft.get(), O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return Put::failed;
    const bool written = write_all(fd, bytes) && fsync(fd) == 0;
    if (close(fd) != 0 || !written) {
        g_unlink(draft.get());
        return Put::failed;
    }
    const std::optional<Version> now = version_at(file);
    if (!now || !(*now == read)) {
        g_unlink(draft.get());
        return now ? Put::changed : Put::failed;
    }
    const int renamed =
        read.exists ? rename(draft.get(), file.c_str())
                    : renameat2(AT_FDCWD, draft.get(), AT_FDCWD, file.c_str(), RENAME_NOREPLACE);
    if (renamed != 0) {
        const int error = errno;
        g_unlink(draft.get());
        return error == EEXIST ? Put::changed : Put::failed;
    }
    renamed_as = version_at(file);
    return Put::done;
}

// Whether a file's time lies some seconds back: no program is still writing it.
bool long_ago(const timespec& t) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec - t.tv_sec > 2;
}

bool add_entry(const Entry& e) {
    // A new account may have no data directory yet. Where the name is taken by a file, this fails
    // and the list is left alone.
    const GCharPtr dir(g_path_get_dirname(e.list.c_str()));
    if (g_mkdir_with_parents(dir.get(), 0700) != 0)
        return false;
    std::string bytes;
    Version read;
    bool have_list = false; // bytes and read hold a list to add to, not yet written
    for (int attempt = 0; attempt < attempts; ++attempt) {
        int held = -1;
        if (!have_list) {
            if (attempt > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(20 * attempt));
            const Read found = read_list(e.list, bytes, read, held);
            if (found == Read::leave_alone)
                return false;
            // An empty list may be one that another program has just cut to rewrite it in
            // place: only one left empty for a while is taken for a list of no entries.
            if (found == Read::read && bytes.empty() && !long_ago(read.mtime)) {
                close(held);
                continue;
            }
        }
        have_list = false;
        const std::string updated = with_entry(bytes, e);
        std::optional<Version> ours;
        const Put put = updated.empty() ? Put::changed : put_in_place(e.list, updated, read, ours);
        if (put != Put::done || held < 0) {
            if (held >= 0)
                close(held);
            if (put == Put::failed)
                return false;
            if (put == Put::done)
                return true;
            continue; // does not parse (perhaps caught half-written), or changed: read again
        }
        // A program that rewrites the list in place and opened it just before the rename writes
        // into the file that no longer has the name: its entries would be lost with it. That
        // file, looked at again a moment later, is then the list to add to.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        struct stat st {};
        const bool written_into = fstat(held, &st) == 0 && !(version_of(st) == read);
        std::string later;
        Version later_version;
        const bool usable = written_into && read_open(held, later, later_version) == Read::read &&
                            !with_entry(later, e).empty();
        close(held);
        if (!usable || !ours)
            return true;
        bytes = std::move(later);
        read = *ours;
        have_list = true;
    }
    return false;
}

// The entries wait for one thread that adds them in turn, away from the window's main loop.
struct Queue {
    std::mutex mutex;
    std::condition_variable idle;
    std::deque<Entry> entries;
    bool working = false;
};

Queue& queue() {
    static Queue* q = new Queue; // used by the thread until its end, so never destroyed
    return *q;
}

void work() {
    Queue& q = queue();
    for (;;) {
        Entry e;
        {
            std::lock_guard lock(q.mutex);
            if (q.entries.empty()) {
                q.working = false;
                q.idle.notify_all();
                return;
            }
            e = std::move(q.entries.front());
            q.entries.pop_front();
        }
        add_entry(e);
    }
}

} // namespace

void add_recent_file(const std::string& path, const char* mime_type) {
    const GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    const char* app_name = g_get_application_name(); // the program's name unless one was set
    const char* exec = g_get_prgname();
    if (!uri || !app_name || !exec)
        return;
    const GCharPtr list(g_build_filename(g_get_user_data_dir(), "recently-used.xbel", nullptr));
    Queue& q = queue();
    std::lock_guard lock(q.mutex);
    q.entries.push_back({list.get(), uri.get(), mime_type, app_name, exec});
    if (!q.working) {
        q.working = true;
        std::thread(work).detach();
    }
}

bool finish_recent_files(std::chrono::milliseconds at_most) {
    Queue& q = queue();
    std::unique_lock lock(q.mutex);
    return q.idle.wait_for(lock, at_most, [&] { return !q.working; });
}

} // namespace ui
