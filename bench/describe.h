// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/* Appends the description of the program's windows, as they stand now, to the file at path
 * under the name of a phase ("shown": first mapped; "up": ready and built what follows). */
void describe_windows(const char* path, const char* phase);
