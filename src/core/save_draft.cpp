// SPDX-License-Identifier: GPL-3.0-or-later
// The new content beside the target until it takes the target's name: made, written and flushed,
// then put in place by a link (a new file, only while the name is free) or a rename over it.
#include "core/save_steps.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace core::save_steps {

namespace {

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

// Links the unnamed file under name: through /proc, or where that is not mounted by
// descriptor, which needs the privilege to read any file.
bool link_as(int fd, const char* self, int dir, const char* name) {
    if (linkat(AT_FDCWD, self, dir, name, AT_SYMLINK_FOLLOW) == 0) {
        return true;
    }
    return errno == ENOENT && linkat(fd, "", dir, name, AT_EMPTY_PATH) == 0;
}

std::string self_of(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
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
// between the link and the rename; then the rename puts it over the target. Runs in the child
// of replace_unnamed.
int link_and_rename(void* arg) {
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

} // namespace

Draft::Draft(int dir, std::string base) : dir_(dir), base_(std::move(base)) {
    fd_ = openat(dir_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        open_named(errno);
    }
}

// Where O_TMPFILE fails, a named file is tried: the file system may not have it (EOPNOTSUPP,
// EINVAL; EISDIR from a kernel that sees only its O_DIRECTORY part), and where neither can be
// made, the error is the named create's, the one that tells the cause (a deleted directory is
// ENOENT there, EPERM to O_TMPFILE).
void Draft::open_named(int unnamed_error) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        name_ = temporary_name(base_, attempt);
        fd_ = openat(dir_, name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0 || errno != EEXIST) {
            break;
        }
    }
    named_ = fd_ >= 0;
    error_ = fd_ < 0 ? errno : 0;
    // A directory that is there but takes no new names (/proc) answers ENOENT to the named
    // create: the unnamed one's answer tells the cause.
    struct stat here {};
    if (error_ == ENOENT && fstat(dir_, &here) == 0 && here.st_nlink > 0 &&
        unnamed_error != EINVAL && unnamed_error != EISDIR) {
        error_ = unnamed_error;
    }
}

Draft::~Draft() {
    if (fd_ >= 0) {
        close(fd_);
    }
    if (named_) {
        unlinkat(dir_, name_.c_str(), 0);
    }
}

// The directory is not flushed as well: that would only make the newest rename itself survive
// a crash, at the cost of a second flush on every save.
void Draft::write_and_flush(std::string_view bytes) {
    if (!pwrite_all(fd_, bytes) || fsync(fd_) != 0) {
        fail_write();
    }
}

bool Draft::put_in_place(bool replace, const std::string& file_name) {
    if (!replace) {
        return named_ ? rename_new(file_name) : link_new(file_name);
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

// The unnamed file takes the target's name while it is free.
bool Draft::link_new(const std::string& file_name) {
    if (link_as(fd_, self_of(fd_).c_str(), dir_, base_.c_str())) {
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
    fail_create(file_name, errno);
}

// The named file takes the target's name while it is free.
bool Draft::rename_new(const std::string& file_name) {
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
    if (linkat(dir_, name_.c_str(), dir_, base_.c_str(), 0) == 0) {
        return true; // the draft's own name goes with the draft
    }
    if (errno == EEXIST) {
        return false;
    }
    fail_create(file_name, errno);
}

// The unnamed file replaces the target. The link and the rename are made by a child that shares
// this process's memory and that the process waits for: a kill of the process between the two
// would leave the new file under its hidden name, while the child, which the kill does not
// reach, goes on to the rename. No signal handler may run in the child: all are blocked
// meanwhile. Where no child can be made, the process makes both itself.
void Draft::replace_unnamed(const std::string& file_name) {
    Replacing r{fd_, dir_, self_of(fd_), base_, {}};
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

} // namespace core::save_steps
