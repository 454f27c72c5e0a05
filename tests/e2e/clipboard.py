#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
""""Zwischenablage": what another program pastes from the CLIPBOARD selection after a copy.

Every copy is made with a marker on the clipboard first, so a read-back that is not the marker
is what this copy put there, byte for byte.

    clipboard.py path/to/turnolia        (run under tests/xrun --wm; no clipboard manager)
"""
import collections
import sys
import unittest

sys.dont_write_bytecode = True
import turnolia_e2e as e2e  # noqa: E402

BINARY = None

# Places in the window, in pixels at 96 dpi (the layout's): the tick beside each output button,
# and the inside of the result list, left of its scroll bar.
TICK_ZW = (497, 170, 24, 22)
TICK_EXP = (497, 198, 24, 22)
LIST_TEXT = (402, 14, 94, 145)


class Window:
    """Keyboard driver for the main window. Every step starts and ends with the focus in the
    interval field, so steps can follow each other in any order."""

    def __init__(self, app):
        self.app = app
        self.weeks = False

    def interval(self, text):
        self.app.key("ctrl+a", "BackSpace")
        self.app.type(text)

    def count(self, text):
        self.app.key("shift+Tab", "ctrl+a", "BackSpace")   # back to the count field
        self.app.type(text)
        self.app.key("Tab")

    def unit(self, weeks):
        if weeks != self.weeks:
            self.app.key("Tab", "Down" if weeks else "Up", "shift+Tab")
            self.weeks = weeks

    def start(self):
        self.app.key("alt+s")

    def series(self, interval, weeks, count):
        self.interval(interval)
        self.unit(weeks)
        self.count(count)
        self.start()

    def press_copy(self):
        # Back from the interval field: count, Export iCalendar, OK, Zwischenablage.
        self.app.key("shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "space")

    def back_from_copy(self):
        self.app.key("Tab", "Tab", "Tab", "Tab")

    def copy(self):
        """Presses Zwischenablage; returns what a paste yields afterwards."""
        got = self.app.paste_after(self.press_copy)
        self.back_from_copy()
        return got

    def tick_pixels(self, box):
        """How many pixels of the yellow tick show in an image box."""
        return sum(1 for r, g, b in self.app.pixels(*box) if r > 200 and g > 200 and b < 80)

    def plain_background(self):
        """The colour of the list's plain text background, the theme's (white in many, dark in
        others): what most of it shows once the placeholder is drawn, before anything is
        selected."""
        def drawn():
            px = self.app.pixels(*LIST_TEXT)
            colour, n = collections.Counter(px).most_common(1)[0]
            return colour if 0.7 * len(px) < n < len(px) else None
        return e2e.wait_for(drawn, what="the list's placeholder drawn")

    def list_plain(self, background):
        """The share of the list's inside that shows the plain text background; selected lines
        are drawn on the selection colour instead."""
        px = self.app.pixels(*LIST_TEXT)
        return sum(1 for p in px if p == background) / len(px)


class Clipboard(unittest.TestCase):
    def setUp(self):
        self.app = e2e.Turnolia(BINARY)
        self.addCleanup(self.app.close)
        self.app.up()
        self.w = Window(self.app)

    def test_series_are_copied_byte_exact(self):
        cases = [
            # interval, weeks, count, step in days
            ("1", False, "1", 1),
            ("2", True, "3", 14),
            ("30", False, "100", 30),   # crosses month and year ends and a 29 February
        ]
        for interval, weeks, count, step in cases:
            with self.subTest(interval=interval, weeks=weeks, count=count):
                self.w.series(interval, weeks, count)
                got = self.app.paste_after(self.w.press_copy)
                self.app.screenshot(f"copy-{count}")
                self.w.back_from_copy()
                self.app.assert_series(got, step, int(count))
                self.assertEqual(len(got), 11 * int(count))
                # Every text form offered gives the same bytes: no CR LF from a conversion.
                for target in ("UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING"):
                    self.assertEqual(e2e.read_selection("clipboard", target), got, target)

        # A second copy replaces the text; it does not append.
        got = self.w.copy()
        self.app.assert_series(got, 30, 100)

        # The copy is taken from the list on the screen, not from the inputs since changed.
        self.w.interval("5")
        self.w.unit(True)
        self.w.count("7")
        self.app.assert_series(self.w.copy(), 30, 100)

        # The text lives on CLIPBOARD, whatever happens to the primary selection meanwhile.
        self.app.mark("primary", b"<primary marker>")
        self.app.assert_series(e2e.read_selection("clipboard"), 30, 100)

        # A new series replaces the old one on the next copy.
        self.w.start()
        self.app.assert_series(self.w.copy(), 35, 7)

    def test_tick_selection_and_exit_after_copy(self):
        plain = self.w.plain_background()
        self.w.series("3", False, "10")
        e2e.wait_for(lambda: self.w.tick_pixels(TICK_ZW) == 0 and self.w.list_plain(plain) > 0.7,
                     what="no tick and no selection before a copy")
        self.app.assert_series(self.app.paste_after(self.w.press_copy), 3, 10)
        # Still on Zwischenablage: the whole list shows selected (focusing another text field
        # would take the primary selection and with it the highlight).
        e2e.wait_for(lambda: self.w.list_plain(plain) < 0.1, what="the list to show selected")
        e2e.wait_for(lambda: self.w.tick_pixels(TICK_ZW) > 20, what="the tick after a copy")
        self.assertEqual(self.w.tick_pixels(TICK_EXP), 0, "the export tick shows after a copy")
        self.app.screenshot("after-copy")
        self.w.back_from_copy()

        self.w.start()
        e2e.wait_for(lambda: self.w.tick_pixels(TICK_ZW) == 0, what="Starten to hide the tick")
        self.app.assert_series(self.w.copy(), 3, 10)
        e2e.wait_for(lambda: self.w.tick_pixels(TICK_ZW) > 20, what="the tick after a copy")

        # Ending right after a copy, with no clipboard manager to hand the text to, is prompt.
        self.app.assert_prompt_exit(lambda: self.app.key("alt+o"))

    def test_window_manager_close_after_copy(self):
        self.assertTrue(e2e.wm_running(), "this test needs a window manager (tests/xrun --wm)")
        self.w.series("1", True, "2")
        self.app.assert_series(self.w.copy(), 7, 2)
        self.app.assert_prompt_exit(lambda: e2e.run("wmctrl", "-i", "-c", hex(self.app.wid)))


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main(verbosity=2)
