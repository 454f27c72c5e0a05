// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop's list of recently used files ($XDG_DATA_HOME/recently-used.xbel), which the file
// choosers of other programs show under "Recent".
#include <chrono>
#include <string>

namespace ui {

// Adds the file at path (absolute, in the file system's encoding) to the list under the
// program's name. The list is read and written by a thread of its own, so that the window never
// waits for it: the entry is added in a moment (entries added meanwhile go into the same write),
// other programs' entries are kept, the list keeps its mode (and its owner where the program may
// give it), and where the list cannot be used (not a regular file, too large, unreadable, does
// not parse) or not be written (its directory is a file or read-only, the disk is full) nothing
// is said and the list is left as it was: it is a convenience beside a file that was saved all
// the same. Another program's entry that it wrote into the list as our copy took its place is
// added to ours; where another program writes the list on every turn of an update, so that the
// update gives up, such an entry goes with the next one.
void add_recent_file(const std::string& path, const char* mime_type);

// Waits at most that long for the entries added so far to be written; whether they were.
// For the program's end, and for tests.
bool finish_recent_files(std::chrono::milliseconds at_most);

// How long the program's end waits for its entries: as long as adding to the largest list read
// (64 MB) takes on a slow or busy machine (two entries into 100,000, some 50 MB, took 5 s here
// and over 20 s beside a parallel build), so that no entry is lost to a large list, and not
// more, so that a list on a file system that hangs does not keep the program from ending.
constexpr std::chrono::seconds recent_files_wait_at_end{60};

// For tests only: a function that the update calls at the steps below, with the list's file, so
// that a test can write the list as another program would at that very moment. Null in the
// program.
namespace recent_seam {
enum class Step {
    read,    // the list was read (and is held open); nothing is written yet. Also at the second
             // look, when the old file that another program wrote into is read again
    written, // the new list is written and flushed beside the list, not yet in its place
    renamed, // the new list has the name; the old file is still held open
};
extern void (*hook)(Step step, const std::string& list);
} // namespace recent_seam

} // namespace ui
