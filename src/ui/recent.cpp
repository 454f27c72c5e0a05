// SPDX-License-Identifier: GPL-3.0-or-later
// An update of the list, in the order it happens: read the list (again, while it is caught being
// written), add the entries, write the new list beside it, put it in place while the name still
// holds what was read, and a moment later look once more for a copy another program wrote
// meanwhile (add_entries). One thread makes the updates, away from the window (add_recent_file).
#include "ui/recent.hpp"

#include "core/fd.hpp"
#include "ui/bookmarks.hpp"
#include "ui/glib_ptr.hpp"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace ui {

namespace recent_seam {
void (*hook)(Step step, const std::string& list) = nullptr;
} // namespace recent_seam

namespace {

using bookmarks::Additions;
using bookmarks::Entry;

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
// swapped while it was read: it is read again, a moment apart, a few times before it is left
// alone.
constexpr int attempts = 5;
constexpr auto read_again_after = std::chrono::milliseconds(20);

// An empty list may be one that another program has just cut to rewrite it in place: one cut
// less than this long ago is read again before it is taken for a list of no entries.
constexpr auto cut_recently = std::chrono::seconds(2);

// A program that read the list just before the rename writes its copy a moment later, by name
// into the new list or into the old file it holds open: the list is looked at once more after
// this long, and such a write is added to.
constexpr auto second_look_after = std::chrono::milliseconds(50);

void reached(recent_seam::Step step, const std::string& list) {
    if (recent_seam::hook)
        recent_seam::hook(step, list);
}

// ---- What a name holds

// Which file a name held, and its content's state: another program that rewrites the list (in
// place or by a rename) changes one of these.
struct Version {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{}, ctime{};
};

bool same_time(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The name holds what it held: the same file, unchanged.
bool same_version(const Version& a, const Version& b) {
    if (a.exists != b.exists || !a.exists)
        return a.exists == b.exists;
    return a.dev == b.dev && a.ino == b.ino && a.size == b.size && same_time(a.mtime, b.mtime) &&
           same_time(a.ctime, b.ctime);
}

// The file's content was written since: its size or time of change. Not its ctime, which the
// rename over the file changes too.
bool written_since(const Version& before, const Version& now) {
    return before.size != now.size || !same_time(before.mtime, now.mtime);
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

// ---- Reading the list

using core::Fd;

// A list as read: its bytes, what the name held then, and the file read, held open with the
// state it was read in, so that a write into it after the rename can still be seen. `updated`
// is the list with the entries added.
struct Read {
    // being_written: it grew while it was read.
    enum { missing, read, being_written, leave_alone } outcome = leave_alone;
    std::string bytes, updated;
    Version version, held_version;
    Fd held;
};

// Reads the open list whole, when it is a regular file of a sane size: a pipe, a device or a
// directory at its name is none of ours to read or replace.
decltype(Read::outcome) read_open(int fd, std::string& bytes, Version& version) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > largest_list)
        return Read::leave_alone;
    // One byte more than the size, to see it grow.
    bytes.assign(static_cast<std::size_t>(st.st_size) + 1, '\0');
    std::size_t have = 0;
    while (have < bytes.size()) {
        const ssize_t n = pread(fd, bytes.data() + have, bytes.size() - have, off_t(have));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Read::leave_alone;
        if (n == 0)
            break;
        have += static_cast<std::size_t>(n);
    }
    if (have > static_cast<std::size_t>(st.st_size))
        return Read::being_written;
    bytes.resize(have);
    version = version_of(st);
    return Read::read;
}

// Reads the list at its name, a link not followed (none of ours to replace either). Nothing here
// can wait: a pipe opens at once without blocking and is then refused by its kind.
Read read_list(const std::string& file) {
    Read r;
    r.held = Fd(open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (r.held.get() < 0) {
        r.outcome = errno == ENOENT ? Read::missing : Read::leave_alone;
        return r;
    }
    r.outcome = read_open(r.held.get(), r.bytes, r.version);
    r.held_version = r.version;
    reached(recent_seam::Step::read, file);
    return r;
}

bool cut_recently_at(const timespec& t) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec - t.tv_sec <= std::chrono::seconds(cut_recently).count();
}

// How an empty file is taken: at the list's name as a list of no entries, unless it was cut a
// moment ago (it is read again then, a few times); an old file written into after the rename as
// one that the program which cut it is still writing.
enum class Empty { no_entries_unless_just_cut, being_written };

bool read_again(const Read& r, Empty empty, bool last) {
    if (r.outcome == Read::being_written)
        return true;
    if (r.outcome != Read::read || !r.bytes.empty())
        return false;
    return empty == Empty::being_written || (!last && cut_recently_at(r.version.mtime));
}

// A list read whole and added to: `read` is called a moment apart until what it gives is whole
// (another program may be writing it) and parses; nullopt when it is to be left alone.
std::optional<Read> read_until_whole(const std::function<Read()>& read, Empty empty,
                                     const Additions& add) {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(read_again_after);
        Read r = read();
        if (r.outcome == Read::leave_alone)
            return std::nullopt;
        if (read_again(r, empty, attempt + 1 == attempts))
            continue;
        r.updated = with_additions(r.bytes, add);
        if (!r.updated.empty()) // else it does not parse, perhaps caught half-written
            return r;
    }
    return std::nullopt;
}

// The list at its name, to add to.
std::optional<Read> list_to_add_to(const std::string& file, const Additions& add) {
    return read_until_whole([&] { return read_list(file); }, Empty::no_entries_unless_just_cut,
                            add);
}

// ---- Writing the new list beside the old one

// The new list keeps the old one's mode, and its owner where the program may give it (as
// root): a list the user made read-only or shared with a group stays so.
void keep_attributes(int fd, int old_fd) {
    struct stat old {};
    if (old_fd < 0 || fstat(old_fd, &old) != 0)
        return;
    if (old.st_uid != geteuid() || old.st_gid != getegid()) {
        if (fchown(fd, old.st_uid, old.st_gid) != 0) {
            // not permitted: the list becomes the user's, as any program's rewrite makes it
        }
    }
    if (fchmod(fd, old.st_mode & 07777) != 0) {
        // the draft's 0600 stays: private rather than open
    }
}

// The new list, in a file beside the list until it is put in place: without a name where the
// file system allows (O_TMPFILE), so that a program ended meanwhile leaves nothing behind;
// elsewhere a hidden file, removed again on every failure the program lives to see.
struct Draft {
    Fd fd;
    std::string name; // empty: the file has none
    std::string self; // the unnamed file's name under /proc, to link it by

    explicit Draft(const std::string& dir) {
        fd = Fd(open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
        self = "/proc/self/fd/" + std::to_string(fd.get());
        if (fd && access(self.c_str(), F_OK) == 0)
            return;
        const GCharPtr pattern(
            g_build_filename(dir.c_str(), ".recently-used.xbel.XXXXXX", nullptr));
        // (Taking its place closes a descriptor there is no /proc to link by.)
        fd = Fd(g_mkstemp_full(pattern.get(), O_RDWR | O_CLOEXEC, 0600));
        name = fd ? pattern.get() : "";
    }
    Draft(const Draft&) = delete;
    Draft& operator=(const Draft&) = delete;
    ~Draft() {
        if (!name.empty())
            g_unlink(name.c_str());
    }

    // Writes the new list with the old one's mode and flushes it to disk, so that a crash leaves
    // the old list or the new one.
    bool write(const std::string& bytes, const Read& old) {
        keep_attributes(fd.get(), old.held.get());
        return core::pwrite_all(fd.get(), bytes) && fsync(fd.get()) == 0;
    }

    // Gives the draft a hidden name beside the list, for the rename; false when it cannot.
    bool take_a_name(const std::string& dir) {
        for (int attempt = 0; name.empty() && attempt < 100; ++attempt) {
            char tail[16];
            std::snprintf(tail, sizeof tail, ".%08X", g_random_int());
            const GCharPtr hidden(g_build_filename(dir.c_str(), ".recently-used.xbel", nullptr));
            const std::string candidate = std::string(hidden.get()) + tail;
            if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0)
                name = candidate;
            else if (errno != EEXIST)
                return false;
        }
        return !name.empty();
    }

    // Puts the draft at file: over the list that is there, or only while the name is free.
    // False with errno.
    bool put_at(const std::string& dir, const std::string& file, bool replace) {
        if (name.empty() && !replace)
            return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, file.c_str(), AT_SYMLINK_FOLLOW) == 0;
        if (!take_a_name(dir))
            return false;
        const int renamed =
            replace ? rename(name.c_str(), file.c_str())
                    : renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, file.c_str(), RENAME_NOREPLACE);
        if (renamed == 0)
            name.clear();
        return renamed == 0;
    }
};

// ---- Putting it in place

enum class Put { done, changed, failed };

// Puts the list as read, with the entries added, in its place by a rename, so that a reader never
// sees half a list, and only while the name still holds what was read: another program's list
// written meanwhile is read again rather than replaced. `ours` is what the name then holds.
Put put_in_place(const std::string& file, const Read& read, std::optional<Version>& ours) {
    const GCharPtr dir(g_path_get_dirname(file.c_str()));
    Draft draft(dir.get());
    if (!draft.fd || !draft.write(read.updated, read))
        return Put::failed;
    reached(recent_seam::Step::written, file);
    const std::optional<Version> now = version_at(file);
    const Version& expected = read.outcome == Read::read ? read.version : Version{};
    if (!now || !same_version(*now, expected))
        return now ? Put::changed : Put::failed;
    if (!draft.put_at(dir.get(), file, expected.exists))
        return errno == EEXIST ? Put::changed : Put::failed;
    ours = version_at(file);
    reached(recent_seam::Step::renamed, file);
    return Put::done;
}

// ---- The second look

// The old file, when another program wrote into it after the rename (it had opened it just
// before): the list it meant to write, to add to once more and put in place of ours. The old
// file is read again while it does not parse or is empty: that program cut it and is writing
// it. One that stays so is not a list to put in place of ours, which holds all it held.
std::optional<Read> written_into_old(Read& old, const Version& ours, const Additions& add,
                                     const std::string& file) {
    struct stat st {};
    if (old.held.get() < 0 || fstat(old.held.get(), &st) != 0 ||
        !written_since(old.held_version, version_of(st)))
        return std::nullopt;
    Fd held = std::move(old.held);
    std::optional<Read> later = read_until_whole(
        [&] {
            Read r;
            r.outcome = read_open(held.get(), r.bytes, r.held_version);
            reached(recent_seam::Step::read, file);
            return r;
        },
        Empty::being_written, add);
    if (!later)
        return std::nullopt; // ours stays
    later->held = std::move(held);
    later->version = ours;
    return later;
}

// What the second look found: ours stays, or the list to add to once more (nullopt: none to
// add to).
struct SecondLook {
    bool kept = false;
    std::optional<Read> again;
};

// A moment after the rename, whether another program's copy went over ours: written into the
// old file, or by name over the new one.
SecondLook look_again(const std::string& file, Read& base, const Version& ours, Additions& add) {
    std::this_thread::sleep_for(second_look_after);
    if (std::optional<Read> later = written_into_old(base, ours, add, file)) {
        carry_added(base.bytes, later->bytes, add);
        return {false, std::move(later)};
    }
    const std::optional<Version> now = version_at(file);
    if (!now || same_version(*now, ours))
        return {true, std::nullopt};
    // Written again by name: by a program that added to ours, or wrote its older copy over it;
    // to that one the entries are added once more.
    std::optional<Read> again = list_to_add_to(file, add);
    if (again && holds(again->bytes, add))
        return {true, std::nullopt};
    return {false, std::move(again)};
}

// ---- The update

// One update: read the list, add to it, put it in place and look once more, for as many turns
// as another program's writes meanwhile take, up to a few.
bool update(const std::string& file, Additions& add) {
    // A new account may have no data directory yet. Where the name is taken by a file, this fails
    // and the list is left alone.
    const GCharPtr dir(g_path_get_dirname(file.c_str()));
    if (g_mkdir_with_parents(dir.get(), 0700) != 0)
        return false;
    std::optional<Read> base = list_to_add_to(file, add);
    for (int attempt = 0; base && attempt < attempts; ++attempt) {
        std::optional<Version> ours;
        const Put put = put_in_place(file, *base, ours);
        if (put == Put::failed)
            return false;
        if (put == Put::changed || !ours) {
            base = list_to_add_to(file, add); // another program's list: add to that
            continue;
        }
        SecondLook look = look_again(file, *base, *ours, add);
        if (look.kept)
            return true;
        base = std::move(look.again);
    }
    return false;
}

// Adds the entries to the list. Where the update gives up (another program writes the list on
// every turn, or it cannot be written), the items it carried go with the next one: the list's
// old file, which alone held them, lost its name to ours.
bool add_entries(const std::string& file, const std::vector<Entry>& entries, std::string& carried) {
    Additions add{entries, std::move(carried)};
    carried.clear();
    if (update(file, add))
        return true;
    carried = std::move(add.carried);
    return false;
}

// ---- The thread that makes the updates

// The entries wait for one thread that adds all those waiting in one update of the list, away
// from the window's main loop.
struct Queue {
    std::mutex mutex;
    std::condition_variable idle;
    std::string list; // the list's file
    std::vector<Entry> entries;
    std::string carried; // for the next update (add_entries); used by the thread alone
    bool working = false;
};

Queue& queue() {
    static Queue* q = new Queue; // used by the thread until its end, so never destroyed
    return *q;
}

// The entries waiting and the list's file, taken from the queue; none when it is empty, and the
// thread then ends.
bool take_waiting(std::vector<Entry>& entries, std::string& list) {
    Queue& q = queue();
    std::lock_guard lock(q.mutex);
    if (q.entries.empty()) {
        q.working = false;
        q.idle.notify_all();
        return false;
    }
    entries.swap(q.entries);
    list = q.list;
    return true;
}

void work() {
    std::vector<Entry> entries;
    std::string list;
    while (take_waiting(entries, list)) {
        add_entries(list, entries, queue().carried);
        entries.clear();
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
    q.list = list.get();
    q.entries.push_back({uri.get(), mime_type, app_name, exec});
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
