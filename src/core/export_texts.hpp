// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace core {

// The title of the events when none was given.
inline constexpr std::string_view untitled = "keine Terminbezeichnung";

// Caption of the running-number check box: "lfd. Nr. (1-<anzahl>) anhängen" (UTF-8).
std::string number_caption(std::int32_t anzahl);

// "export" + two-digit year (year mod 100), month and day + ".ics": always 16 characters.
// today must be a valid date.
std::string dated_file_name(std::chrono::year_month_day today);

// The path of a file named name (a plain name) in the directory dir (absolute, as getcwd gives
// it): "/" between them unless dir ends in one (the root). An empty dir leaves the name alone.
std::string path_in(std::string_view dir, std::string_view name);

// What the export tick says of the file it wrote: "Gespeichert: " + path_in(dir, name). Bytes of
// the path that are no UTF-8 (a directory named in another encoding) read as U+FFFD, since the
// text goes to the screen and to screen readers, which take UTF-8 only.
std::string saved_text(std::string_view dir, std::string_view name);

} // namespace core
