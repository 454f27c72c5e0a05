// SPDX-License-Identifier: GPL-3.0-or-later
// A file that no temporary file can go beside (its directory is closed to us) is written over
// in place, by one saver at a time: lock it, keep its old content aside, make room for the new
// one, cut it and write, and put the old content back when the write fails. So the file holds
// the old content or the whole new one; only where putting it back fails too (the disk went on
// failing) does it hold a first part of the old one, and a kill part-way leaves a first part of
// the new one.
#include "core/save_steps.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace core::save_steps {

namespace {

// How long an in-place save waits for another one to finish with the file: writing an export
// takes milliseconds, so a lock held longer belongs to a program that is stuck.
constexpr auto lock_wait = std::chrono::seconds(2);

// Whether the lock came, or may not come (nullopt: try again).
std::optional<bool> try_lock(int fd) {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_SETLK, &whole) == 0) {
        return true;
    }
    if (errno == EINVAL || errno == ENOLCK) {
        return true; // a file system without locks: the save goes on as before there were any
    }
    if (errno == EAGAIN || errno == EACCES || errno == EINTR) {
        return std::nullopt; // held by another saver
    }
    return false;
}

// One in-place saver at a time: two that cut and write the same file at once leave one's bytes
// over the other's. The lock is the file's own (an open file description's lock, which the
// kernel lets go with the last descriptor, also when the process is killed); the save waits for
// it, and reports "Resource temporarily unavailable" when it does not come.
void lock_for_writing(int fd, const std::string& file_name) {
    const auto until = std::chrono::steady_clock::now() + lock_wait;
    auto pause = std::chrono::milliseconds(1);
    std::optional<bool> locked;
    while (!(locked = try_lock(fd)) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    if (!locked.value_or(false)) {
        fail_create(file_name, EAGAIN);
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

} // namespace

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

} // namespace core::save_steps
