// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace core {

// The message says what went wrong in the words the error dialog shows.
class SaveError : public std::runtime_error {
  public:
    using runtime_error::runtime_error;
};

// The bytes of the file: every line followed by one line feed.
std::string file_bytes(const std::vector<std::string>& lines);

// Writes every line followed by one line feed to file_name, replacing the file as a whole:
// the bytes go to a temporary file beside the target, which is flushed to disk and then
// renamed over it, so a failure leaves the earlier file as it was. The temporary file has no
// name where the file system allows (O_TMPFILE), so not even a killed process leaves one
// behind; elsewhere it is hidden and removed on failure.
// Links are followed as the kernel follows them, the last one included; a link anywhere on the
// way (to a directory in the middle of the name as to the file at its end) that lies in a sticky
// directory others may write to (all, or a group) is followed only when it is the user's own or
// the directory owner's, also where the kernel's setting is off. The way is walked one name at
// a time from an open directory, so the directory written in is the one checked. The file a link
// leads to is replaced and the link stays. A name that ends in a directory is "Is a directory".
// In a sticky directory that others may write to, a file or pipe that belongs neither to the
// user nor to the directory's owner is refused (Permission denied), as the kernel refuses
// creating over it, before anything is opened for writing.
// What the save opens is what it looked at: a new file only where the name is still free, and
// for an existing name the same pipe or device, or a regular file. Anything else found there at
// the open (a link, a pipe or a device put there meanwhile) is refused (Resource temporarily
// unavailable) and left as it is. Another program's file that replaced the one looked at is
// looked at again, so two programs saving under one name both succeed.
// A new file gets 0666 less the umask, a replaced one keeps its mode.
// A writable file in a directory closed to the user is written over in place, by one saver at a
// time (a lock on the file; one that waits more than two seconds for it gets "Resource
// temporarily unavailable"), once its new length has been reserved: content that does not fit
// leaves the file as it was. A write that fails after the file was cut puts the old content
// back, so the file holds the old content or the whole new one; where putting it back fails
// too, it holds a first part of the old content. A kill between the cut and the last write
// leaves a first part of the new content (possibly none); the old content is then gone.
// Pipes and devices are written into, without ever waiting: a pipe without a reader is refused,
// and one whose reader takes nothing for half a second, or not everything within two seconds,
// ends in a write error.
// Throws SaveError "Unable to create file "<file_name>": <system text>" when the file cannot be
// created or opened for writing, or (in place) its new length cannot be reserved, and
// "Stream write error" when writing falls short.
void save_lines(const std::string& file_name, const std::vector<std::string>& lines);

// For tests only: a function that a save calls at the steps below, with the name it was given,
// so that a test can put something at the name between the look and the open, or end the
// process part-way. Null in the program.
namespace save_seam {
enum class Step {
    looked,           // the name was looked at; nothing is open yet
    in_place_cut,     // in place: the file was cut to zero
    in_place_written, // in place: every byte was written, the file is not closed yet
    linked,           // the new file has its hidden name, the rename over the target is next;
                      // the path is that name, and the hook runs in the child that renames
};
extern void (*hook)(Step step, const std::string& path);
} // namespace save_seam

} // namespace core
