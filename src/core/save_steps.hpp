// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The steps of a save, which save.cpp takes in order: the way to the file, walked one name at a
// time (save_path.cpp); the new content in a file beside it, put in its place (save_draft.cpp);
// or, where nothing can go beside it, written over it in place (save_in_place.cpp); or written
// into a pipe or device (save_pipe.cpp). For the save alone.
#include "core/fd.hpp"
#include "core/save.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <utility>

namespace core::save_steps {

// "Unable to create file ...": the save did not start, or what was found is left as it was.
[[noreturn]] void fail_create(const std::string& file_name, int error);
// The name led elsewhere than where the save looked: something was put there meanwhile.
[[noreturn]] void fail_changed(const std::string& file_name);
// "Stream write error": the bytes did not all get there.
[[noreturn]] void fail_write();

// Calls the test's hook, if one is set, at a step of the save.
void reached(save_seam::Step step, const std::string& path);

bool same_file(const struct stat& a, const struct stat& b);

using core::Fd;

// ---- save_path.cpp

// Where the name leads: the directory that holds the final name, held open, the final name in
// it and what is there (nullopt: nothing yet). A link in /proc is the kernel's own (a
// descriptor's link, such as /dev/stdout leads to, names no file although the kernel follows
// it): when it is the last name, `follow_last` says so and `found` is what the kernel finds.
struct Destination {
    Fd dir;
    std::string base;
    std::optional<struct stat> found;
    bool follow_last = false;
};

// Walks the name to its last part, every link on the way held to the rule for shared
// directories (may_follow), so that the directory the save works in is the one checked.
Destination destination_of(const std::string& file_name);

// Refuses another user's file or pipe in a shared directory (Permission denied).
void refuse_planted(int dir, const struct stat& st, const std::string& file_name);

// ---- save_draft.cpp

// The new content, in a file of its own in the target's directory until it is put in place.
// Where the file system allows, the file has no name (O_TMPFILE): a process killed before the
// end leaves nothing behind. Elsewhere it is a hidden named file, removed again on every
// failure the process lives to see. Created with 0666 like any new file, so the kernel applies
// the umask (or a default ACL).
class Draft {
  public:
    // On failure fd() is negative and error() tells why.
    Draft(int dir, std::string base);
    Draft(const Draft&) = delete;
    Draft& operator=(const Draft&) = delete;
    ~Draft();

    int fd() const { return fd_; }
    int error() const { return error_; }

    // Writes bytes and flushes them to disk before the file gets the target's name, so that a
    // crash leaves the old file or the new one, never a cut-off one.
    void write_and_flush(std::string_view bytes);

    // Gives the file the target's name: for a new file (replace false) only while the name is
    // free, else by a rename over it. False when a new file's name was taken meanwhile.
    bool put_in_place(bool replace, const std::string& file_name);

  private:
    void open_named(int unnamed_error);
    bool link_new(const std::string& file_name);
    bool rename_new(const std::string& file_name);
    void replace_unnamed(const std::string& file_name);

    int dir_;
    std::string base_;
    std::string name_;
    int fd_ = -1;
    int error_ = 0;
    bool named_ = false; // a name of the draft's own exists and goes again unless renamed
};

// ---- save_in_place.cpp

// Writes the file over in place, by one saver at a time, its old content put back when the
// write fails.
void write_in_place(Fd fd, std::string_view bytes, const std::string& file_name);

// ---- save_pipe.cpp

// Writes the bytes into a pipe or device, never waiting long.
void write_into(Fd fd, std::string_view bytes);

} // namespace core::save_steps
