// SPDX-License-Identifier: GPL-3.0-or-later
// A save, in the order it happens (save_once): walk the way to the name and look at what is
// there (save_path.cpp); open what was found, and nothing else; then write into a pipe or device
// (save_pipe.cpp), or put a new file in the name's place (save_draft.cpp), or, for a file that
// nothing can go beside, write it over in place (save_in_place.cpp); and at the end check that
// the name leads to what was written. A name that changed meanwhile the way another program's
// save changes it makes the save start over (save_lines).
#include "core/save.hpp"

#include "core/save_steps.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace core {

namespace save_steps {

void fail_create(const std::string& file_name, int error) {
    throw SaveError("Unable to create file \"" + file_name + "\": " + std::strerror(error));
}

void fail_changed(const std::string& file_name) {
    fail_create(file_name, EAGAIN);
}

void fail_write() {
    throw SaveError("Stream write error");
}

void reached(save_seam::Step step, const std::string& path) {
    if (save_seam::hook) {
        save_seam::hook(step, path);
    }
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace save_steps

namespace {

using namespace save_steps;

struct stat stat_of(int fd, const std::string& file_name) {
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        fail_create(file_name, errno);
    }
    return st;
}

// ---- Opening what the look found

// What the save opened is what it looked at: the same file, or for a regular file any regular
// file, since another program saving under the name replaces one regular file by another, which
// the save then replaces in turn (its owner is looked at again). Anything else put there after
// the look (a link, a pipe, a device) was not what the look allowed.
bool as_looked(const struct stat& looked, const struct stat& opened) {
    if ((looked.st_mode & S_IFMT) != (opened.st_mode & S_IFMT)) {
        return false;
    }
    return same_file(looked, opened) || S_ISREG(opened.st_mode);
}

// A bare reference to what is at the name, which follows no link (unless the final name is a
// link that only the kernel can follow) and opens no device or pipe. nullopt when the name is
// free again.
std::optional<Fd> reference_to(const Destination& to, const std::string& file_name) {
    const int follow = to.follow_last ? 0 : O_NOFOLLOW;
    Fd ref(openat(to.dir.get(), to.base.c_str(), O_PATH | follow | O_CLOEXEC));
    if (!ref && errno == ENOENT) {
        return std::nullopt;
    }
    if (!ref) {
        fail_create(file_name, errno);
    }
    return ref;
}

// The very file the reference refers to, opened for writing through it: a pipe for writing
// only, so that without a reader the open fails with ENXIO instead of the bytes vanishing or the
// write waiting; anything else for reading too, since a file the user may not read is not
// theirs to replace either. Nothing is waited for: not a reader, not a device.
Fd open_through(const Destination& to, const Fd& ref, const struct stat& st,
                const std::string& file_name) {
    const int flags =
        (S_ISFIFO(st.st_mode) ? O_WRONLY : O_RDWR) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const std::string self = "/proc/self/fd/" + std::to_string(ref.get());
    const int reopened = open(self.c_str(), flags);
    // Without /proc the name is opened once more; what that gives is compared after.
    Fd fd(reopened >= 0 || errno != ENOENT || access("/proc/self/fd", F_OK) == 0
              ? reopened
              : openat(to.dir.get(), to.base.c_str(), flags | (to.follow_last ? 0 : O_NOFOLLOW)));
    if (!fd && errno == ELOOP) {
        fail_changed(file_name);
    }
    if (!fd) {
        fail_create(file_name, errno);
    }
    return fd;
}

// Opens what the look found at the name for writing, and never anything else: the reference is
// compared with the look before the open through it, and what was opened with both after.
// nullopt when the name is free again.
std::optional<Fd> open_found(const Destination& to, const std::string& file_name) {
    std::optional<Fd> ref = reference_to(to, file_name);
    if (!ref) {
        return std::nullopt;
    }
    const struct stat st = stat_of(ref->get(), file_name);
    if (!as_looked(*to.found, st)) {
        fail_changed(file_name);
    }
    Fd fd = open_through(to, *ref, st, file_name);
    const struct stat opened = stat_of(fd.get(), file_name);
    if (!same_file(st, opened) || !as_looked(*to.found, opened)) {
        fail_changed(file_name);
    }
    return fd;
}

// ---- Putting the new content in place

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

// The name, at the save's end, still leads to the file written or to a regular file that a later
// save put there; anything else means the bytes went somewhere the name no longer shows.
void expect_at_name(const Destination& to, bool follow, const struct stat& written,
                    const std::string& file_name) {
    struct stat there {};
    if (fstatat(to.dir.get(), to.base.c_str(), &there, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0 ||
        !(same_file(there, written) || (S_ISREG(written.st_mode) && S_ISREG(there.st_mode)))) {
        fail_changed(file_name);
    }
}

// A new file at the name, only while it is free. False when a file took the name meanwhile
// (another program saved under it): nothing was changed, and the save may start over.
bool save_new(const Destination& to, std::string_view bytes, const std::string& file_name) {
    Draft draft(to.dir.get(), to.base);
    if (draft.fd() < 0) {
        fail_create(file_name, draft.error());
    }
    draft.write_and_flush(bytes);
    if (!draft.put_in_place(false, file_name)) {
        // By another save's file the save starts over and looks at it; by anything else the
        // name was planted after the look.
        struct stat there {};
        if (fstatat(to.dir.get(), to.base.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
            !S_ISREG(there.st_mode)) {
            fail_changed(file_name);
        }
        return false;
    }
    expect_at_name(to, false, stat_of(draft.fd(), file_name), file_name);
    return true;
}

// The regular file `opened` replaced as a whole by a new one put over it, or where none can go
// beside it, written over in place. False when the name no longer led to what was opened:
// nothing was changed, and the save may start over.
bool replace_file(const Destination& to, Fd opened, std::string_view bytes,
                  const std::string& file_name) {
    const struct stat old = stat_of(opened.get(), file_name);
    // The rename acts on the name the links were checked on the way to: it must lead to the
    // file the kernel opened, or the save would replace something else.
    struct stat there {};
    if (fstatat(to.dir.get(), to.base.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
        !same_file(old, there)) {
        return false;
    }
    Draft draft(to.dir.get(), to.base);
    if (draft.fd() < 0 && draft.error() == EACCES) {
        // A file the user may change in a directory they may not: it is written in place
        // rather than refused.
        write_in_place(std::move(opened), bytes, file_name);
        expect_at_name(to, false, old, file_name);
        return true;
    }
    if (draft.fd() < 0) {
        fail_create(file_name, draft.error());
    }
    keep_attributes(draft.fd(), old, file_name);
    draft.write_and_flush(bytes);
    draft.put_in_place(true, file_name);
    expect_at_name(to, false, stat_of(draft.fd(), file_name), file_name);
    return true;
}

// ---- The save

// One attempt at the save; false when it must start over (see save_new, replace_file).
bool save_once(const std::string& file_name, std::string_view bytes) {
    const Destination to = destination_of(file_name);
    if (!to.found) {
        reached(save_seam::Step::looked, file_name);
        return save_new(to, bytes, file_name);
    }
    refuse_planted(to.dir.get(), *to.found, file_name);
    reached(save_seam::Step::looked, file_name);
    std::optional<Fd> fd = open_found(to, file_name);
    if (!fd) {
        return false; // gone meanwhile: look again
    }
    const struct stat st = stat_of(fd->get(), file_name);
    // Another program's file may have replaced the one looked at.
    refuse_planted(to.dir.get(), st, file_name);
    if (!S_ISREG(st.st_mode)) {
        write_into(std::move(*fd), bytes);
        expect_at_name(to, to.follow_last, st, file_name);
        return true;
    }
    return replace_file(to, std::move(*fd), bytes, file_name);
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
    save_steps::fail_changed(file_name);
}

} // namespace core
