// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/save.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <linux/magic.h>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace core {

namespace {

[[noreturn]] void fail_create(const std::string& file_name, int error) {
    throw SaveError("Unable to create file \"" + file_name + "\": " + std::strerror(error));
}

[[noreturn]] void fail_write() {
    throw SaveError("Stream write error");
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A file descriptor that is closed with its owner.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd& operator=(Fd&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Fd() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Closes now; false when the last bytes could not be written.
    bool close_now() {
        const int fd = fd_;
        fd_ = -1;
        return close(fd) == 0;
    }

  private:
    int fd_;
};

// Whether what is in the directory dir, owned by owner, was put there by someone the user need
// not trust: the directory is sticky, others may write to it (all, or a group), and the thing
// belongs neither to the user nor to the directory's owner.
bool planted(int dir, uid_t owner) {
    if (owner == geteuid()) {
        return false;
    }
    struct stat parent {};
    if (fstat(dir, &parent) != 0) {
        return false; // the open reports what is wrong with the directory
    }
    return (parent.st_mode & S_ISVTX) != 0 && (parent.st_mode & (S_IWOTH | S_IWGRP)) != 0 &&
           parent.st_uid != owner;
}

// The kernel's rule for links in shared directories (fs.protected_symlinks), applied here too
// so that it holds where the setting is off, and to a group's directory, where the kernel does
// not look: a link there is followed only when it belongs to the user or to the directory's
// owner. Otherwise anyone who may write there could point a name at a file of ours, or at a
// directory of ours anywhere on the way, and have the save replace or create a file in it.
bool may_follow(int dir, const struct stat& link) {
    return !planted(dir, link.st_uid);
}

// The kernel's rule for files and pipes in shared directories (fs.protected_regular and
// fs.protected_fifos at their strictest), applied here for the same reason: the kernel checks it
// only on an open that may create, which the save never makes. Replacing another user's file
// there would hand the new file to that user (its owner is kept) and writing into their pipe
// would hand them the bytes.
void refuse_planted(int dir, const struct stat& st, const std::string& file_name) {
    if ((S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode)) && planted(dir, st.st_uid)) {
        fail_create(file_name, EACCES);
    }
}

// Where the name leads: the directory that holds the final name, held open, the final name in
// it and what is there (nullopt: nothing yet). The way there is walked one name at a time from
// an open directory, so that every link on it, not only the last, passes may_follow, and the
// directory the save then works in is the one that was checked, whatever is renamed meanwhile.
// A link in /proc is the kernel's own (a descriptor's link, such as /dev/stdout leads to, names
// no file although the kernel follows it): the kernel follows it, and when it is the last
// name, `follow_last` says so and `found` is what the kernel finds there.
struct Destination {
    Fd dir;
    std::string base;
    std::optional<struct stat> found;
    bool follow_last = false;
};

// The names of a path in order; a final slash gives an empty last name, which stands for the
// directory itself.
std::deque<std::string> names_of(std::string_view path) {
    std::deque<std::string> names;
    std::size_t from = 0;
    for (;;) {
        const std::size_t slash = path.find('/', from);
        names.emplace_back(path.substr(from, slash - from));
        if (slash == std::string_view::npos) {
            return names;
        }
        from = slash + 1;
    }
}

Fd open_start(bool absolute, const std::string& file_name) {
    Fd dir(open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir) {
        fail_create(file_name, errno);
    }
    return dir;
}

// A link in /proc whose text names nothing: only the kernel knows where it leads.
bool kernels_own(int dir, const std::string& text) {
    struct statfs fs {};
    struct stat there {};
    return fstatfs(dir, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC &&
           fstatat(dir, text.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0;
}

std::string link_text(int dir, const std::string& name, const struct stat& link,
                      const std::string& file_name) {
    // A link in /proc tells no size: the longest path the kernel takes is enough there.
    std::string text(std::max<std::size_t>(static_cast<std::size_t>(link.st_size), PATH_MAX) + 1,
                     '\0');
    const ssize_t n = readlinkat(dir, name.c_str(), text.data(), text.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= text.size()) {
        fail_create(file_name, n < 0 ? errno : EAGAIN); // changed while it was read
    }
    text.resize(static_cast<std::size_t>(n));
    return text;
}

Destination destination_of(const std::string& file_name) {
    std::deque<std::string> rest = names_of(file_name);
    Fd dir = open_start(file_name.starts_with('/'), file_name);
    // The kernel's own limit; after it the open would report the loop.
    int links = 0;
    while (!rest.empty()) {
        const std::string name = std::move(rest.front());
        rest.pop_front();
        const bool last = rest.empty();
        if (name.empty() || name == "." || name == "..") {
            if (last) {
                fail_create(file_name, EISDIR); // the name ends in a directory
            }
            if (name == "..") {
                dir = Fd(openat(dir.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (!dir) {
                    fail_create(file_name, errno);
                }
            }
            continue;
        }
        struct stat st {};
        if (fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT && last) {
                return {std::move(dir), name, std::nullopt};
            }
            fail_create(file_name, errno);
        }
        if (S_ISLNK(st.st_mode)) {
            if (++links > 40) {
                fail_create(file_name, ELOOP);
            }
            if (!may_follow(dir.get(), st)) {
                fail_create(file_name, EACCES);
            }
            const std::string text = link_text(dir.get(), name, st, file_name);
            if (!kernels_own(dir.get(), text)) {
                // The link's text takes its place on the way, from the link's directory.
                std::deque<std::string> names = names_of(text);
                rest.insert(rest.begin(), names.begin(), names.end());
                if (text.starts_with('/')) {
                    dir = open_start(true, file_name);
                }
                continue;
            }
            if (last) {
                struct stat through {};
                if (fstatat(dir.get(), name.c_str(), &through, 0) != 0) {
                    return {std::move(dir), name, std::nullopt};
                }
                return {std::move(dir), name, through, true};
            }
            dir = Fd(openat(dir.get(), name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        } else if (last) {
            return {std::move(dir), name, st};
        } else {
            dir =
                Fd(openat(dir.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        }
        if (!dir) {
            // A directory that became a link after the look is not followed.
            fail_create(file_name, errno == ELOOP ? EAGAIN : errno);
        }
    }
    fail_create(file_name, EISDIR); // not reached: names_of gives at least one name
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// While it lives, a reader that closes a pipe makes the write fail with EPIPE instead of ending
// the program with SIGPIPE. The signal goes to the writing thread, so blocking it there is
// enough; one raised meanwhile is taken off again unless it was pending before.
class SigpipeBlocked {
  public:
    SigpipeBlocked() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
        sigset_t pending;
        was_pending_ = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    }
    SigpipeBlocked(const SigpipeBlocked&) = delete;
    SigpipeBlocked& operator=(const SigpipeBlocked&) = delete;
    ~SigpipeBlocked() {
        if (!was_pending_) {
            const timespec now{};
            while (sigtimedwait(&pipe_, nullptr, &now) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }

  private:
    sigset_t pipe_, old_;
    bool was_pending_ = false;
};

// Calls the test's hook, if one is set, at a step of the save.
void reached(save_seam::Step step, const std::string& path) {
    if (save_seam::hook) {
        save_seam::hook(step, path);
    }
}

// How long a pipe or device may take no bytes at all before the save gives up: a reader that
// reads gets everything, one that stops reading must not hold the window.
constexpr auto stall_limit = std::chrono::milliseconds(500);
// How long the whole save into a pipe or device may take: a reader that takes a little now and
// then must not hold it either. A reader that reads takes an export of any size in far less.
constexpr auto pipe_limit = std::chrono::seconds(2);

// Waits until the pipe takes bytes again, at most until the save's end or a stall; false then.
bool wait_to_write(int fd, std::chrono::steady_clock::time_point until) {
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds(0)) {
            return false;
        }
        pollfd ready{fd, POLLOUT, 0};
        const int polled = poll(&ready, 1, static_cast<int>(std::min(left, stall_limit).count()));
        if (polled >= 0 || errno != EINTR) {
            return polled > 0;
        }
    }
}

// Devices and pipes cannot be replaced by a rename (nor should they be): the bytes are written
// into them, without blocking. A pipe without a reader was refused when it was opened; a reader
// that takes nothing for stall_limit, or not everything within pipe_limit, ends the save with a
// write error.
void write_into(Fd fd, std::string_view bytes) {
    const SigpipeBlocked guard;
    const auto until = std::chrono::steady_clock::now() + pipe_limit;
    bool written = true;
    while (!bytes.empty()) {
        const ssize_t n = write(fd.get(), bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (!(n < 0 && errno == EINTR) &&
                   !(n < 0 && errno == EAGAIN && wait_to_write(fd.get(), until))) {
            written = false;
            break;
        }
    }
    if (!fd.close_now() || !written) {
        fail_write();
    }
}

// Reserves the new length without changing the size; false with errno when the file system
// says there is no room (or no more may be written). A file system that cannot reserve counts
// as having room: the write then finds out.
bool reserve(int fd, off_t size) {
    int reserved;
    do {
        reserved = fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size);
    } while (reserved != 0 && errno == EINTR);
    return reserved == 0 || errno == EOPNOTSUPP || errno == ENOSYS;
}

// How long an in-place save waits for another one to finish with the file: writing an export
// takes milliseconds, so a lock held longer belongs to a program that is stuck.
constexpr auto lock_wait = std::chrono::seconds(2);

// One in-place saver at a time: two that cut and write the same file at once leave one's bytes
// over the other's. The lock is the file's own (an open file description's lock, which the
// kernel lets go with the last descriptor, also when the process is killed); the save waits for
// it, and reports "Resource temporarily unavailable" when it does not come.
void lock_for_writing(int fd, const std::string& file_name) {
    const auto until = std::chrono::steady_clock::now() + lock_wait;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        if (fcntl(fd, F_OFD_SETLK, &whole) == 0) {
            return;
        }
        if (errno == EINVAL || errno == ENOLCK) {
            return; // a file system without locks: the save goes on as before there were any
        }
        if ((errno != EAGAIN && errno != EACCES && errno != EINTR) ||
            std::chrono::steady_clock::now() >= until) {
            fail_create(file_name, EAGAIN);
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

// The file's content before the save, so that a failed write can put it back.
std::string old_content(int fd, const std::string& file_name) {
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        fail_create(file_name, errno);
    }
    std::string old(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t have = 0;
    while (have < old.size()) {
        const ssize_t n = pread(fd, old.data() + have, old.size() - have, static_cast<off_t>(have));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            fail_create(file_name, errno);
        }
        if (n == 0) {
            break;
        }
        have += static_cast<std::size_t>(n);
    }
    old.resize(have);
    return old;
}

bool pwrite_all(int fd, std::string_view bytes) {
    off_t at = 0;
    while (!bytes.empty()) {
        const ssize_t n = pwrite(fd, bytes.data(), bytes.size(), at);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        at += n;
    }
    return true;
}

// Before the cut, that the new content fits: a full disk or a size limit then refuses the save
// while the old content is still whole. Reserving keeps the file's size (the size-changing form
// may leave the file longer when it fails half-way), so the size limit, which that form alone
// checks, is checked here.
void make_room(int fd, std::string_view bytes, const std::string& file_name) {
    if (bytes.empty()) {
        return;
    }
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        bytes.size() > limit.rlim_cur) {
        fail_create(file_name, EFBIG);
    }
    if (!reserve(fd, static_cast<off_t>(bytes.size()))) {
        fail_create(file_name, errno);
    }
}

// Writes bytes into the file just cut: whatever stops it part-way leaves a first part of them,
// never new bytes followed by old ones, which would read as a whole file. The cut freed the room
// made before, so it is made once more.
bool write_after_cut(int fd, std::string_view bytes) {
    return (bytes.empty() || reserve(fd, static_cast<off_t>(bytes.size()))) &&
           pwrite_all(fd, bytes);
}

// Puts the old content back after a failed write: cut first, for the same reason.
void put_back(int fd, std::string_view old) {
    if (ftruncate(fd, 0) == 0) {
        write_after_cut(fd, old);
    }
}

// A file that no temporary file can go beside (its directory is closed to us) is written over
// in place, by one saver at a time. A write that fails puts the old content back, so the file
// holds the old content or the whole new one; only where putting it back fails too (the disk
// went on failing) does it hold a first part of the old one, and a kill part-way leaves a
// first part of the new one.
void write_in_place(Fd fd, std::string_view bytes, const std::string& file_name) {
    lock_for_writing(fd.get(), file_name);
    const std::string old = old_content(fd.get(), file_name);
    make_room(fd.get(), bytes, file_name);
    if (ftruncate(fd.get(), 0) != 0) {
        fail_create(file_name, errno);
    }
    reached(save_seam::Step::in_place_cut, file_name);
    if (!write_after_cut(fd.get(), bytes)) {
        put_back(fd.get(), old);
        fail_write();
    }
    reached(save_seam::Step::in_place_written, file_name);
    if (!fd.close_now()) {
        fail_write();
    }
}

// A hidden name beside the target that no earlier attempt of this process has used.
std::string temporary_name(const std::string& base, unsigned attempt) {
    static std::atomic<std::uint64_t> counter{0};
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    std::uint64_t x = static_cast<std::uint64_t>(now);
    x ^= static_cast<std::uint64_t>(getpid()) << 20;
    x ^= std::uint64_t{attempt} << 40;
    x += counter.fetch_add(1) * 0x9E3779B97F4A7C15u;
    static constexpr char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = "." + base + ".";
    for (int i = 0; i < 6; ++i) {
        name += letters[x % 62];
        x /= 62;
    }
    return name;
}

// The new content, in a file of its own in the target's directory until it is put in place.
// Where the file system allows, the file has no name (O_TMPFILE): a process killed before the
// end leaves nothing behind. Elsewhere it is a hidden named file, removed again on every
// failure the process lives to see. Created with 0666 like any new file, so the kernel applies
// the umask (or a default ACL).
class Draft {
  public:
    // On failure fd() is negative and error() tells why.
    Draft(int dir, std::string base) : dir_(dir), base_(std::move(base)) {
        fd_ = openat(dir_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        // Where O_TMPFILE fails, a named file is tried: the file system may not have it
        // (EOPNOTSUPP, EINVAL; EISDIR from a kernel that sees only its O_DIRECTORY part), and
        // where neither can be made, the error is the named create's, the one that tells the
        // cause (a deleted directory is ENOENT there, EPERM to O_TMPFILE).
        if (fd_ < 0) {
            const int unnamed_error = errno;
            for (unsigned attempt = 0; attempt < 100; ++attempt) {
                name_ = temporary_name(base_, attempt);
                fd_ = openat(dir_, name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                if (fd_ >= 0 || errno != EEXIST) {
                    break;
                }
            }
            named_ = fd_ >= 0;
            error_ = fd_ < 0 ? errno : 0;
            // A directory that is there but takes no new names (/proc) answers ENOENT to the
            // named create: the unnamed one's answer tells the cause.
            struct stat here {};
            if (error_ == ENOENT && fstat(dir_, &here) == 0 && here.st_nlink > 0 &&
                unnamed_error != EINVAL && unnamed_error != EISDIR) {
                error_ = unnamed_error;
            }
        }
    }
    Draft(const Draft&) = delete;
    Draft& operator=(const Draft&) = delete;
    ~Draft() {
        if (fd_ >= 0) {
            close(fd_);
        }
        if (named_) {
            unlinkat(dir_, name_.c_str(), 0);
        }
    }

    int fd() const { return fd_; }
    int error() const { return error_; }

    // Writes bytes and flushes them to disk before the file gets the target's name, so that a
    // crash leaves the old file or the new one, never a cut-off one. The directory is not
    // flushed as well: that would only make the newest rename itself survive a crash, at the
    // cost of a second flush on every save.
    void write_and_flush(std::string_view bytes) {
        if (!write_all(fd_, bytes) || fsync(fd_) != 0) {
            fail_write();
        }
    }

    // Gives the file the target's name: for a new file (replace false) only while the name is
    // free, else by a rename over it. False when a new file's name was taken meanwhile.
    bool put_in_place(bool replace, const std::string& file_name) {
        if (named_ && !replace) {
            if (renameat2(dir_, name_.c_str(), dir_, base_.c_str(), RENAME_NOREPLACE) == 0) {
                named_ = false;
                return true;
            }
            if (errno == EEXIST) {
                return false;
            }
            if (errno != EINVAL && errno != ENOSYS) {
                fail_create(file_name, errno);
            }
            // Where the file system cannot rename without replacing, a link can: it never does.
            if (linkat(dir_, name_.c_str(), dir_, base_.c_str(), 0) != 0) {
                if (errno == EEXIST) {
                    return false;
                }
                fail_create(file_name, errno);
            }
            return true; // the draft's own name goes with the draft
        }
        if (!named_ && !replace) {
            if (!link_as(base_)) {
                if (errno == EEXIST) {
                    return false;
                }
                fail_create(file_name, errno);
            }
            return true;
        }
        if (!named_) {
            replace_unnamed(file_name);
            return true;
        }
        if (renameat(dir_, name_.c_str(), dir_, base_.c_str()) != 0) {
            fail_create(file_name, errno);
        }
        named_ = false;
        return true;
    }

  private:
    // Links the unnamed file under name: through /proc, or where that is not mounted by
    // descriptor, which needs the privilege to read any file.
    static bool link_as(int fd, const char* self, int dir, const char* name) {
        if (linkat(AT_FDCWD, self, dir, name, AT_SYMLINK_FOLLOW) == 0) {
            return true;
        }
        return errno == ENOENT && linkat(fd, "", dir, name, AT_EMPTY_PATH) == 0;
    }
    bool link_as(const std::string& name) const {
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        return link_as(fd_, self.c_str(), dir_, name.c_str());
    }

    // What the link and the rename over the target need, made ready beforehand: the step that
    // uses it runs in a child that must not allocate.
    struct Replacing {
        int fd, dir;
        std::string self, base;
        std::array<std::string, 8> names; // hidden names to try, for the moment between the two
        int error = 0;
    };

    // A link cannot replace a name, so the file takes a hidden name of its own for the moment
    // between the link and the rename; then the rename puts it over the target. Runs in the
    // child of replace_unnamed.
    static int link_and_rename(void* arg) {
        Replacing& r = *static_cast<Replacing*>(arg);
        const std::string* linked = nullptr;
        for (const std::string& name : r.names) {
            if (link_as(r.fd, r.self.c_str(), r.dir, name.c_str())) {
                linked = &name;
                break;
            }
            if (errno != EEXIST) {
                r.error = errno;
                return 0;
            }
        }
        if (!linked) {
            r.error = EEXIST;
            return 0;
        }
        reached(save_seam::Step::linked, *linked);
        if (renameat(r.dir, linked->c_str(), r.dir, r.base.c_str()) != 0) {
            r.error = errno;
            unlinkat(r.dir, linked->c_str(), 0);
        }
        return 0;
    }

    // The unnamed file replaces the target. The link and the rename are made by a child that
    // shares this process's memory and that the process waits for: a kill of the process
    // between the two would leave the new file under its hidden name, while the child, which
    // the kill does not reach, goes on to the rename. No signal handler may run in the child:
    // all are blocked meanwhile. Where no child can be made, the process makes both itself.
    void replace_unnamed(const std::string& file_name) {
        Replacing r{fd_, dir_, "/proc/self/fd/" + std::to_string(fd_), base_, {}};
        for (unsigned attempt = 0; attempt < r.names.size(); ++attempt) {
            r.names[attempt] = temporary_name(base_, attempt);
        }
        std::vector<char> stack(64 * 1024);
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &old);
        const pid_t child =
            clone(link_and_rename, stack.data() + stack.size(), CLONE_VM | CLONE_VFORK, &r);
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        if (child < 0) {
            link_and_rename(&r);
        } else {
            while (waitpid(child, nullptr, __WALL) < 0 && errno == EINTR) {
            }
        }
        if (r.error != 0) {
            fail_create(file_name, r.error);
        }
    }

    int dir_;
    std::string base_;
    std::string name_;
    int fd_ = -1;
    int error_ = 0;
    bool named_ = false; // a name of the draft's own exists and goes again unless renamed
};

// Gives the new file the owner, group and mode of the one it replaces. Keeping another owner
// needs the privilege to change owners; without it the file becomes ours, which is all we can
// do. The mode must be kept, or a private file would end up readable by others.
void keep_attributes(int fd, const struct stat& old, const std::string& file_name) {
    if (old.st_uid != geteuid() || old.st_gid != getegid()) {
        if (fchown(fd, old.st_uid, old.st_gid) != 0) {
            // not permitted: the file stays ours
        }
    }
    if (fchmod(fd, old.st_mode & 07777) != 0) {
        fail_create(file_name, errno);
    }
}

// What a save finds at the name when it opens it, against what it looked at: whether it may go
// on with what it opened.
enum class Found { same, other_file, changed };

// The same file, or for a regular file any regular file: another program saving under the name
// replaces one regular file by another, which the save then replaces in turn (its owner is
// looked at again). Anything else put there after the look (a link, a pipe, a device) is
// refused: it was not what the look allowed.
Found compare(const struct stat& looked, const struct stat& opened) {
    if ((looked.st_mode & S_IFMT) != (opened.st_mode & S_IFMT)) {
        return Found::changed;
    }
    if (same_file(looked, opened)) {
        return Found::same;
    }
    return S_ISREG(opened.st_mode) ? Found::other_file : Found::changed;
}

[[noreturn]] void fail_changed(const std::string& file_name) {
    fail_create(file_name, EAGAIN);
}

// The name, at the save's end, still leads to the file written or to a regular file that a later
// save put there; anything else means the bytes went somewhere the name no longer shows.
void expect_at_name(int dir, const std::string& base, bool follow, const struct stat& written,
                    const std::string& file_name) {
    struct stat there {};
    if (fstatat(dir, base.c_str(), &there, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0 ||
        !(same_file(there, written) || (S_ISREG(written.st_mode) && S_ISREG(there.st_mode)))) {
        fail_changed(file_name);
    }
}

// A new file at base, or the regular file `opened` replaced as a whole. False when the name no
// longer led to what was opened, or a new name was taken meanwhile by a file (another program
// saved under it): nothing was changed, and the save may start over.
bool save_file(int dir, const std::string& base, std::optional<Fd> opened, std::string_view bytes,
               const std::string& file_name) {
    struct stat old {};
    if (opened) {
        if (fstat(opened->get(), &old) != 0) {
            fail_create(file_name, errno);
        }
        // The rename acts on the name the links were checked on the way to: it must lead to the
        // file the kernel opened, or the save would replace something else.
        struct stat there {};
        if (fstatat(dir, base.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
            !same_file(old, there)) {
            return false;
        }
    }
    Draft draft(dir, base);
    if (draft.fd() < 0) {
        // A file the user may change in a directory they may not: no file can go beside it, so
        // it is written in place rather than refused.
        if (opened && draft.error() == EACCES) {
            write_in_place(std::move(*opened), bytes, file_name);
            expect_at_name(dir, base, false, old, file_name);
            return true;
        }
        fail_create(file_name, draft.error());
    }
    if (opened) {
        keep_attributes(draft.fd(), old, file_name);
    }
    draft.write_and_flush(bytes);
    if (!draft.put_in_place(opened.has_value(), file_name)) {
        // The new name was taken meanwhile: by another save's file the save starts over and
        // looks at it; by anything else it was planted after the look.
        struct stat there {};
        if (fstatat(dir, base.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
            !S_ISREG(there.st_mode)) {
            fail_changed(file_name);
        }
        return false;
    }
    struct stat written {};
    if (fstat(draft.fd(), &written) != 0) {
        fail_create(file_name, errno);
    }
    expect_at_name(dir, base, false, written, file_name);
    return true;
}

// Opens what the look found at base, for writing (a pipe for writing only, so that without a
// reader the open fails with ENXIO instead of the bytes vanishing or the write waiting), and
// never anything else: the name is first opened as a bare reference that follows no link
// (unless the final name is a link that only the kernel can follow) and opens no device or pipe,
// what it refers to is compared with what the look found, and only then is that very file opened
// through the reference. Everything else is opened for reading too: a file the user may not read
// is not theirs to replace either. Nothing is waited for: not a reader, not a device.
// nullopt when the name is free again.
std::optional<Fd> open_found(int dir, const std::string& base, const Destination& destination,
                             const std::string& file_name) {
    const struct stat& looked = *destination.found;
    const int follow = destination.follow_last ? 0 : O_NOFOLLOW;
    Fd ref(openat(dir, base.c_str(), O_PATH | follow | O_CLOEXEC));
    if (!ref) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        fail_create(file_name, errno);
    }
    struct stat st {};
    if (fstat(ref.get(), &st) != 0) {
        fail_create(file_name, errno);
    }
    if (compare(looked, st) == Found::changed) {
        fail_changed(file_name);
    }
    const int flags =
        (S_ISFIFO(st.st_mode) ? O_WRONLY : O_RDWR) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const std::string self = "/proc/self/fd/" + std::to_string(ref.get());
    const int reopened = open(self.c_str(), flags);
    // Without /proc the name is opened once more; what that gives is compared below.
    Fd fd(reopened >= 0 || errno != ENOENT || access("/proc/self/fd", F_OK) == 0
              ? reopened
              : openat(dir, base.c_str(), flags | follow));
    if (!fd) {
        if (errno == ELOOP) {
            fail_changed(file_name);
        }
        fail_create(file_name, errno);
    }
    struct stat opened {};
    if (fstat(fd.get(), &opened) != 0) {
        fail_create(file_name, errno);
    }
    if (!same_file(st, opened) || compare(looked, opened) == Found::changed) {
        fail_changed(file_name);
    }
    return fd;
}

// One attempt at the save; false when it must start over (see save_file).
bool save_once(const std::string& file_name, std::string_view bytes) {
    const Destination destination = destination_of(file_name);
    const int dir = destination.dir.get();
    const std::string& base = destination.base;
    if (destination.found) {
        refuse_planted(dir, *destination.found, file_name);
    }
    reached(save_seam::Step::looked, file_name);
    if (!destination.found) {
        return save_file(dir, base, std::nullopt, bytes, file_name);
    }
    std::optional<Fd> fd = open_found(dir, base, destination, file_name);
    if (!fd) {
        return false; // gone meanwhile: look again
    }
    struct stat st {};
    if (fstat(fd->get(), &st) != 0) {
        fail_create(file_name, errno);
    }
    // Another program's file may have replaced the one looked at.
    refuse_planted(dir, st, file_name);
    if (!S_ISREG(st.st_mode)) {
        write_into(std::move(*fd), bytes);
        expect_at_name(dir, base, destination.follow_last, st, file_name);
        return true;
    }
    return save_file(dir, base, std::move(fd), bytes, file_name);
}

} // namespace

namespace save_seam {
void (*hook)(Step step, const std::string& path) = nullptr;
} // namespace save_seam

std::string file_bytes(const std::vector<std::string>& lines) {
    std::size_t size = 0;
    for (const std::string& line : lines) {
        size += line.size() + 1;
    }
    std::string bytes;
    bytes.reserve(size);
    for (const std::string& line : lines) {
        bytes += line;
        bytes += '\n';
    }
    return bytes;
}

void save_lines(const std::string& file_name, const std::vector<std::string>& lines) {
    const std::string bytes = file_bytes(lines);
    // Two programs saving under one name replace it in turn; one that finds the name replaced
    // after its open looks again, so both succeed and the last rename stays. A name that never
    // leads to the file it opens (a link through /proc to a removed file) gives up in the end.
    constexpr int attempts = 16;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (save_once(file_name, bytes)) {
            return;
        }
    }
    fail_create(file_name, EAGAIN);
}

} // namespace core
