// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line: the series and the iCalendar file of the window, made without a window.
#include <glib.h>

#include <functional>
#include <optional>

namespace cli {

// Runs the command line when argv holds one of its options and returns the exit status: 0 done,
// 1 an output could not be written, 2 the command line is wrong. nullopt when argv holds none of
// them: then the window starts, and argv is left as it was for the toolkit.
// toolkit_options gives the toolkit's option group for the help texts only: it is never parsed,
// so nothing of the toolkit is set up.
std::optional<int> run(int argc, char** argv,
                       const std::function<GOptionGroup*()>& toolkit_options);

} // namespace cli
