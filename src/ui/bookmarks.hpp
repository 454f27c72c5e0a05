// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What goes into the desktop's list of recent files, a bookmark file (GLib reads and writes the
// format): the program's entries added to a list, and items of another program carried from one
// copy of the list into another. The file itself is recent's.
#include <string>
#include <vector>

namespace ui::bookmarks {

struct Entry {
    std::string uri, mime_type, app_name, exec;
};

// What an update adds to the list: the program's entries, and the items that another program
// wrote into the list's old file as it lost its name to ours (it had opened the file just before
// the rename), as a list of those items alone. They are carried into every list put in place
// after it, so that they are not lost with that file when the name is written again meanwhile.
struct Additions {
    std::vector<Entry> ours;
    std::string carried;
};

// The list with the additions, as its bytes; empty when the list does not parse. No bytes are a
// list of no entries.
std::string with_additions(const std::string& bytes, const Additions& add);

// Whether the list holds every addition, ours under the program's name.
bool holds(const std::string& bytes, const Additions& add);

// The items of the list `later` that `before` lacks, added to those carried, each whole.
void carry_added(const std::string& before, const std::string& later, Additions& add);

} // namespace ui::bookmarks
