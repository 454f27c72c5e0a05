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

// What a finished export reports: "Gespeichert: " + directory + "/" + file name.
std::string saved_text(std::string_view directory, std::string_view file_name);

} // namespace core
