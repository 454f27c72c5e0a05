// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop's list of recently used files ($XDG_DATA_HOME/recently-used.xbel), which the file
// choosers of other programs show under "Recent".
#include <string>

namespace ui {

// Adds the file at path (absolute, in the file system's encoding) to the list under the
// program's name, and writes the list before it returns. Where the list cannot be written (its
// directory is a file or read-only, the disk is full) nothing is said and nothing waits: the list
// is a convenience beside a file that was saved all the same. Returns whether it was written.
bool add_recent_file(const std::string& path, const char* mime_type);

} // namespace ui
