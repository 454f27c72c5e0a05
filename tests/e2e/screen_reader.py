#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What a blind user hears: the screen reader itself (Orca, speech to a null device) over the real
binary, driven by key presses only, its utterances read from its debug file.

    tests/xrun --wm -- dbus-run-session -- /usr/bin/python3 screen_reader.py path/to/turnolia
(Debian's python3, for its pyatspi.)
"""
import datetime
import os
import sys
import unittest

sys.dont_write_bytecode = True
from atspi_e2e import accessibility_env, application, pyatspi, walk  # noqa: E402
from orca_e2e import Orca  # noqa: E402
import turnolia_e2e as e2e  # noqa: E402

BINARY = None
ERROR_RUNS = int(os.environ.get("TURNOLIA_ORCA_ERROR_RUNS", "10"))  # 10 of 10 must be heard


class ScreenReader(unittest.TestCase):
    def setUp(self):
        # A screen reader of its own for each test: one that still waits on a program killed by
        # the last test would be late for this one.
        self.orca = Orca().__enter__()
        self.addCleanup(self.orca.close)

    def start(self):
        """The program up, its first field read out (with the calendar's keys in its description):
        from here on keys reach it."""
        at = self.orca.mark()
        app = e2e.Turnolia(BINARY, env=accessibility_env())
        self.addCleanup(app.close)
        app.up()
        self.spoken("Alt+D", at, "the interval field, naming the calendar's keys")
        self.started = at
        return app

    def spoken(self, match, at, what):
        return self.orca.wait_spoken(match, after=at, what=what)

    def after(self, keys, match, what):
        """Presses keys; returns what Orca then says that matches."""
        at = self.orca.mark()
        self.app.key(*keys)
        return self.spoken(match, at, what)

    def test_each_result_and_the_start_date_by_keyboard(self):
        self.app = app = self.start()
        today = datetime.date.today()
        # Before "Starten" the list is read from its start (the line at the caret), not from
        # the placeholder's second wrapped line.
        self.after(["Tab", "Tab"], lambda u: u.startswith("noch nicht"),
                   "the list's placeholder from its start")
        app.key("shift+Tab", "shift+Tab")
        app.type("1")
        self.after(["alt+s"], lambda u: "10 Termine" in u and e2e.date_text(today) in u,
                   "the count and the first date of the series")
        app.key("Tab", "Tab", "Tab")               # Tage, Starten, the list
        self.after(["Tab"], "Zwischenablage", "the copy button")
        self.after(["space"], "kopiert", "the copy")

        at = self.orca.mark()
        app.key("Tab", "Tab", "space")            # OK, Export iCalendar: the dialog
        self.spoken("Bezeichnung", at, "the export dialog's first field")
        path = os.path.join(os.path.realpath(app.cwd), "export.ics")
        at = self.orca.mark()
        app.key("Return")
        self.spoken("Gespeichert: " + path, at, "the exported file's full name")
        # After the focus is read back on the button, not before: that would cut it off.
        said = self.orca.spoken_since(at)
        back = [i for i, u in enumerate(said) if u.startswith("Export iCalendar")]
        saved = [i for i, u in enumerate(said) if "Gespeichert" in u]
        self.assertTrue(back and back[0] < saved[0], f"the result before the focus: {said!r}")
        self.assertEqual(app.files_written(), ["export.ics"])

        # Alt+D: the calendar, read by its name and the start date.
        at_calendar = self.orca.mark()
        said = self.after(["alt+d"], "Startdatum", "the calendar")
        self.assertIn("calendar", said)
        self.spoken(e2e.date_text(today), at_calendar, "the start date in the calendar")
        # The arrow moves the calendar's focus only; Enter takes the day, and it is spoken.
        def start_label():
            labels = [o.name for o in walk(application(app)) if o.getRole() == pyatspi.ROLE_LABEL]
            return next((n for n in labels if n.count(".") == 2 and len(n) == 10), None)
        app.key("Right")
        app.settle()
        self.assertEqual(start_label(), e2e.date_text(today), "the arrow changed the start date")
        tomorrow = e2e.date_text(today + datetime.timedelta(days=1))
        self.after(["Return"], tomorrow, "the new start date")
        e2e.wait_for(lambda: start_label() == tomorrow, what=f"Label_Start showing {tomorrow}")
        self.assertEqual(app.stderr(), "")

    def test_the_error_dialog_is_spoken_every_time(self):
        self.app = app = self.start()
        os.mkdir(os.path.join(app.cwd, "export.ics"))  # the file cannot be written
        app.type("1")
        app.key("alt+s", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab")  # ... OK, Export iCalendar
        self.spoken("Export iCalendar", self.started, "the export button")
        for run in range(1, ERROR_RUNS + 1):
            at = self.orca.mark()
            app.key("space")
            self.spoken("Bezeichnung", at, f"the export dialog (run {run})")
            self.after(["Return"], "Press OK to ignore",
                       f"the error dialog's text (run {run} of {ERROR_RUNS})")
            self.after(["Return"], "Export iCalendar", f"the export button again (run {run})")
        self.assertTrue(app.alive())


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main()
