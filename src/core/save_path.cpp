// SPDX-License-Identifier: GPL-3.0-or-later
// The way to the file: walked one name at a time from an open directory, so that every link on
// it, not only the last, passes may_follow, and the directory the save then works in is the one
// that was checked, whatever is renamed meanwhile.
#include "core/save_steps.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace core::save_steps {

namespace {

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

// The walk: the directory reached so far, held open, and the names still to go.
class Walk {
  public:
    explicit Walk(const std::string& file_name)
        : file_name_(file_name), rest_(names_of(file_name)) {
        start(file_name.starts_with('/'));
    }

    // Takes the next name; the destination once it was the last.
    std::optional<Destination> step() {
        const std::string name = std::move(rest_.front());
        rest_.pop_front();
        const bool last = rest_.empty();
        if (name.empty() || name == "." || name == "..") {
            return through_dots(name, last);
        }
        struct stat st {};
        if (fstatat(dir_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT && last) {
                return Destination{std::move(dir_), name, std::nullopt};
            }
            fail_create(file_name_, errno);
        }
        if (S_ISLNK(st.st_mode)) {
            return through_link(name, st, last);
        }
        if (last) {
            return Destination{std::move(dir_), name, st};
        }
        enter(name, O_NOFOLLOW);
        return std::nullopt;
    }

  private:
    void start(bool absolute) {
        dir_ = Fd(open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!dir_) {
            fail_create(file_name_, errno);
        }
    }

    // Into the directory of that name. With O_NOFOLLOW a directory that became a link after the
    // look is not followed; 0 for ".." and for the kernel's own link.
    void enter(const std::string& name, int nofollow) {
        dir_ = Fd(openat(dir_.get(), name.c_str(), O_PATH | O_DIRECTORY | nofollow | O_CLOEXEC));
        if (!dir_) {
            fail_create(file_name_, errno == ELOOP ? EAGAIN : errno);
        }
    }

    // An empty name, "." or "..": no step, or one up; a name that ends so is a directory.
    std::optional<Destination> through_dots(const std::string& name, bool last) {
        if (last) {
            fail_create(file_name_, EISDIR);
        }
        if (name == "..") {
            enter("..", 0);
        }
        return std::nullopt;
    }

    // A link that may be followed: its text takes its place on the way, from the link's
    // directory. The kernel's own link is followed by the kernel.
    std::optional<Destination> through_link(const std::string& name, const struct stat& link,
                                            bool last) {
        // The kernel's own limit; after it the open would report the loop.
        if (++links_ > 40) {
            fail_create(file_name_, ELOOP);
        }
        if (!may_follow(dir_.get(), link)) {
            fail_create(file_name_, EACCES);
        }
        const std::string text = link_text(dir_.get(), name, link, file_name_);
        if (kernels_own(dir_.get(), text)) {
            return kernels_link(name, last);
        }
        const std::deque<std::string> names = names_of(text);
        rest_.insert(rest_.begin(), names.begin(), names.end());
        if (text.starts_with('/')) {
            start(true);
        }
        return std::nullopt;
    }

    // The kernel's own link: followed into the directory, or at the end what the kernel finds.
    std::optional<Destination> kernels_link(const std::string& name, bool last) {
        if (!last) {
            enter(name, 0);
            return std::nullopt;
        }
        struct stat through {};
        if (fstatat(dir_.get(), name.c_str(), &through, 0) != 0) {
            return Destination{std::move(dir_), name, std::nullopt};
        }
        return Destination{std::move(dir_), name, through, true};
    }

    const std::string& file_name_;
    std::deque<std::string> rest_; // never empty before the last step: names_of gives one
    Fd dir_;
    int links_ = 0;
};

} // namespace

Destination destination_of(const std::string& file_name) {
    Walk walk(file_name);
    for (;;) {
        if (std::optional<Destination> reached_it = walk.step()) {
            return std::move(*reached_it);
        }
    }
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

} // namespace core::save_steps
