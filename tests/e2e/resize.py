#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Both windows start at their designed size and can be made smaller through the window manager:
they ask for no minimum size, and a smaller window simply shows less of its controls.

    resize.py path/to/turnolia        (run under tests/xrun --wm)
"""
import re
import sys
import unittest

sys.dont_write_bytecode = True
import turnolia_e2e as e2e  # noqa: E402

BINARY = None


def size(wid):
    out = e2e.run("xdotool", "getwindowgeometry", str(wid)).stdout.decode()
    w, h = re.search(r"Geometry: (\d+)x(\d+)", out).groups()
    return int(w), int(h)


def minimum(wid):
    """The minimum size the window asks the window manager for, or None."""
    out = e2e.run("xprop", "-id", str(wid), "WM_NORMAL_HINTS").stdout.decode()
    m = re.search(r"minimum size: (\d+) by (\d+)", out)
    return (int(m.group(1)), int(m.group(2))) if m else None


class Resize(unittest.TestCase):
    def shrink(self, wid, designed, smaller):
        self.assertEqual(size(wid), designed)
        m = minimum(wid)
        self.assertTrue(m is None or (m[0] <= smaller[0] and m[1] <= smaller[1]), m)
        e2e.run("xdotool", "windowsize", str(wid), *map(str, smaller))
        e2e.wait_for(lambda: size(wid) == smaller, what=f"the window at {smaller}")

    def test_both_windows_shrink_below_their_design(self):
        self.assertTrue(e2e.wm_running(), "this test needs a window manager (tests/xrun --wm)")
        app = e2e.Turnolia(BINARY)
        self.addCleanup(app.close)
        app.up()
        self.shrink(app.wid, (535, 226), (300, 150))

        app.type("7")
        app.key("alt+s")
        app.key(*["Tab"] * 6, "space")  # Tage, Starten, list, Zwischenablage, OK, Export
        dialog = e2e.wait_for(lambda: e2e.run("xdotool", "search", "--all", "--onlyvisible", "--pid",
                                              str(app.proc.pid), "--name", "^Export-Parameter$",
                                              check=False).stdout.split(),
                              what="the export dialog")
        self.shrink(int(dialog[0]), (320, 374), (200, 150))
        app.key("Return")
        e2e.wait_for(lambda: app.files_written() == ["export.ics"], what="the export")
        # Still usable once made larger again.
        e2e.run("xdotool", "windowsize", str(app.wid), "535", "226")
        e2e.wait_for(lambda: size(app.wid) == (535, 226), what="the window at its design")


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main()
