// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop's list of recently used files ($XDG_DATA_HOME/recently-used.xbel), which the file
// choosers of other programs show under "Recent".
#include <chrono>
#include <string>

namespace ui {

// Adds the file at path (absolute, in the file system's encoding) to the list under the
// program's name. The list is read and written by a thread of its own, so that the window never
// waits for it: the entry is added in a moment, other programs' entries are kept, and where the
// list cannot be used (not a regular file, too large, unreadable, does not parse) or not be
// written (its directory is a file or read-only, the disk is full) nothing is said and the list
// is left as it was: it is a convenience beside a file that was saved all the same.
void add_recent_file(const std::string& path, const char* mime_type);

// Waits at most that long for the entries added so far to be written; whether they were.
// For the program's end, and for tests.
bool finish_recent_files(std::chrono::milliseconds at_most);

} // namespace ui
