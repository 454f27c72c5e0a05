// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Work that may take a while (a save into a slow pipe), done while the window stays drawn.
#include <gtk/gtk.h>

#include <chrono>
#include <functional>

namespace ui {

// How long work runs before the window shows the busy pointer: a save normally ends sooner,
// and a pointer that flickers at every save would be noise.
constexpr std::chrono::milliseconds busy_pointer_after{200};

// Runs work on a thread of its own and, until it ends, keeps the main loop going: the window
// is drawn, moved and resized as ever, but takes no input (no second export can start), and
// after busy_pointer_after it shows the busy pointer. An exception of work is thrown here.
void RunWhileBusy(GtkWindow* window, const std::function<void()>& work);

} // namespace ui
