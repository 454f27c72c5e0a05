#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The export from outside: the dialog driven by real key presses under a window manager, the
file it leaves in the working directory, and the error dialog when the file cannot be written.

    export.py path/to/turnolia        (needs a display and openbox; run under tests/xrun --wm)
"""
import os
import sys
import unittest

sys.dont_write_bytecode = True
import turnolia_e2e as e2e  # noqa: E402

BINARY = None
DIALOG = "^Export-Parameter$"
ERROR = "^turnolia$"


def visible(title):
    """Ids of the shown windows with exactly that title (xdotool alone ignores case)."""
    r = e2e.run("xdotool", "search", "--onlyvisible", "--name", title, check=False)
    return [w for w in r.stdout.split()
            if e2e.run("xdotool", "getwindowname", w, check=False).stdout.strip() == title.strip("^$").encode()]


class Export(unittest.TestCase):
    def setUp(self):
        self.app = e2e.Turnolia(BINARY)
        self.addCleanup(self.app.close)
        self.app.up()
        self.app.type("1")
        self.app.key("Tab", "Tab", "space")      # Tage, Starten: ten days from today
        self.app.key("Tab", "Tab", "Tab", "Tab")  # list, Zwischenablage, OK, Export iCalendar

    def file(self, name="export.ics"):
        path = os.path.join(self.app.cwd, name)
        e2e.wait_for(lambda: os.path.isfile(path), what=name)
        with open(path, "rb") as f:
            return f.read()

    def open_dialog(self):
        self.app.key("space")
        e2e.wait_for(lambda: visible(DIALOG), what="the export dialog")

    def closed(self):
        e2e.wait_for(lambda: not visible(DIALOG), what="the dialog to close")

    def test_keyboard_file_and_a_second_shorter_export(self):
        app = self.app
        self.open_dialog()
        # Each text lands in its field only when every Tab goes where it should.
        app.type("Yoga, Kurs")                 # title, first in the tab order
        app.key("Tab", "space")                # running number: ticked
        app.key("Tab")                         # description: Enter starts a line here
        app.type("a")
        app.key("Return")
        app.type("b")
        app.settle()
        self.assertTrue(visible(DIALOG), "Enter in the description closed the dialog")
        app.key("Tab")
        app.type("Sport")                      # category
        app.key("Tab", "Tab", "Tab", "space")  # OK, export.ics, last entry: ticked
        app.key("Escape")                      # no cancel button: nothing
        app.settle()
        self.assertTrue(visible(DIALOG), "Escape closed the dialog")
        app.key("Return")                      # from a check box: OK, and no toggle
        self.closed()
        data = self.file()
        self.assertEqual(data.count(b"BEGIN:VEVENT\n"), 10)
        self.assertIn(b"SUMMARY:Yoga\\, Kurs 1 (von 10)\n", data)
        self.assertIn(b"SUMMARY:Yoga\\, Kurs 10 (von 10) (letzter Eintrag)\n", data)
        self.assertIn(b"DESCRIPTION:a\\nb\n", data)
        self.assertIn(b"CATEGORIES:Sport\n", data)
        self.assertTrue(data.endswith(b"END:VCALENDAR\n"))
        self.assertNotIn(b"\r", data)

        # While the dialog is up the main window takes no click: not even on its OK button.
        app.key("space")                       # the focus came back to Export iCalendar
        dialog = int(e2e.wait_for(lambda: visible(DIALOG), what="the dialog again")[0])
        # Where the dialog goes is the window manager's choice and its size the theme's: beside
        # the main window it leaves the OK button free for the click.
        def geometry(window):
            out = e2e.run("xdotool", "getwindowgeometry", "--shell", str(window)).stdout
            g = {k: int(v) for k, v in (line.split("=") for line in out.decode().split())}
            return g["X"], g["Y"], g["WIDTH"], g["HEIGHT"]
        x, y, w, _ = geometry(app.wid)
        e2e.run("xdotool", "windowmove", "--sync", str(dialog), str(x + w + 20), str(y))
        ok = (x + 237, y + 205)
        dx, dy, dw, dh = geometry(dialog)
        self.assertFalse(dx <= ok[0] < dx + dw and dy <= ok[1] < dy + dh,
                         "the dialog covers the main window's OK")
        e2e.run("xdotool", "mousemove", *map(str, ok), "click", "1")
        app.settle()
        self.assertTrue(app.alive(), "a click on the main window's OK went through")
        self.assertTrue(visible(DIALOG))
        # The window manager's close ends the dialog like OK; the entries were kept.
        e2e.run("wmctrl", "-c", "Export-Parameter")
        self.closed()
        # The file is written anew (fresh UIDs): the first one is there until then.
        second = e2e.wait_for(lambda: (lambda b: b != data and b.endswith(b"END:VCALENDAR\n")
                                       and b)(self.file()), what="the second export's file")
        self.assertIn(b"SUMMARY:Yoga\\, Kurs 10 (von 10) (letzter Eintrag)\n", second)

        # Fewer dates: the whole file is replaced, nothing of the longer one stays.
        app.key("Tab")                          # the count field
        app.type("2")
        app.key("Tab", "Tab", "Tab", "space")   # interval, Tage, Starten
        app.key("Tab", "Tab", "Tab", "Tab")     # list, Zwischenablage, OK, Export iCalendar
        self.open_dialog()
        app.key("Return")
        self.closed()
        e2e.wait_for(lambda: self.file().count(b"BEGIN:VEVENT\n") == 2, what="the shorter file")
        third = self.file()
        self.assertIn(b"SUMMARY:Yoga\\, Kurs 2 (von 2) (letzter Eintrag)\n", third)
        self.assertEqual(third.count(b"END:VCALENDAR\n"), 1)
        self.assertTrue(third.endswith(b"END:VCALENDAR\n"))
        self.assertEqual(app.files_written(), ["export.ics"])
        app.key("alt+o")
        self.assertEqual(app.wait_exit(), 0)

    def test_unwritable_file_shows_the_error_dialog_and_no_tick(self):
        app = self.app
        os.mkdir(os.path.join(app.cwd, "export.ics"))
        tick = (497, 198, 24, 22)
        self.open_dialog()
        app.key("Return")
        err = e2e.wait_for(lambda: visible(ERROR), what="the error dialog")[0]
        e2e.wait_for(lambda: e2e.run("xdotool", "getwindowfocus").stdout.split() == [err],
                     what="the error dialog to take the focus")
        app.key("Return")                      # OK: back to the window
        e2e.wait_for(lambda: not visible(ERROR), what="the error dialog to close")
        self.assertTrue(app.alive())
        app.focus()
        yellow = [p for p in app.pixels(*tick) if p[0] > 200 and p[1] > 200 and p[2] < 80]
        self.assertEqual(yellow, [], "the export tick shows after a failed save")
        self.assertEqual(app.files_written(), ["export.ics"])
        self.assertTrue(os.path.isdir(os.path.join(app.cwd, "export.ics")))

        # Once the name is free the same export succeeds and the tick shows.
        os.rmdir(os.path.join(app.cwd, "export.ics"))
        self.open_dialog()
        app.key("Return")
        self.closed()
        self.assertEqual(self.file().count(b"BEGIN:VEVENT\n"), 10)
        e2e.wait_for(lambda: [p for p in app.pixels(*tick) if p[0] > 200 and p[1] > 200 and p[2] < 80],
                     what="the export tick")
        app.key("alt+o")
        self.assertEqual(app.wait_exit(), 0)

    def test_abort_in_the_error_dialog_ends_the_program_at_once(self):
        app = self.app
        os.mkdir(os.path.join(app.cwd, "export.ics"))
        self.open_dialog()
        app.key("Return")
        err = e2e.wait_for(lambda: visible(ERROR), what="the error dialog")[0]
        e2e.wait_for(lambda: e2e.run("xdotool", "getwindowfocus").stdout.split() == [err],
                     what="the error dialog to take the focus")
        app.key("Tab", "Return")               # from OK to Abort
        self.assertEqual(app.wait_exit(), 0)


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main()
