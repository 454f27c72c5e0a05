#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The keyboard path through the main window, from outside with real key presses.

Focus cannot be read from outside, so every test presses keys whose visible outcome (the list on
the clipboard, the end of the process) only comes out right when each Tab landed where it should:
interval, selected unit, Starten, list, Zwischenablage, OK, Export iCalendar, count, interval.

    tab_order.py path/to/turnolia        (needs a display; run under tests/xrun)
"""
import sys
import unittest

sys.dont_write_bytecode = True
import turnolia_e2e as e2e  # noqa: E402

BINARY = None


class TabOrder(unittest.TestCase):
    def run_app(self):
        app = e2e.Turnolia(BINARY)
        self.addCleanup(app.close)
        return app.up()

    def test_round_trip_forward_and_back(self):
        app = self.run_app()
        # The focus starts in the interval field: typing goes straight in.
        app.type("3")
        app.key("Tab", "Down")             # the selected unit (Tage); Down selects Wochen
        app.key("Tab")                     # Starten, enabled by the interval
        got = app.paste_after(lambda: app.key(
            "space",                       # Starten: 10 dates, every 3 weeks
            "Tab", "Tab",                  # list, then Zwischenablage, enabled by now
            "space"))                      # copy
        app.assert_series(got, 21, 10)

        app.key("Tab", "Tab", "Tab")       # OK, Export iCalendar, count field
        app.type("4")                      # typed over "10", selected by the Tab
        app.key("Tab")                     # interval field
        app.type("2")
        app.key("Tab")                     # Wochen, now the unit's only tab stop
        app.key("Tab", "space")            # Starten: 4 dates every 2 weeks
        app.key("shift+Tab", "Up")         # back to Wochen; Up selects Tage
        got = app.paste_after(lambda: app.key(
            "Tab", "space",                # Starten: 4 dates every 2 days
            "Tab", "Tab", "space"))        # list, Zwischenablage, copy
        app.assert_series(got, 2, 4)

        # Backwards across the wrap: interval -> count -> Export -> OK.
        app.key("Tab", "Tab", "Tab", "Tab")  # OK, Export, count, interval
        app.key("shift+Tab", "shift+Tab", "shift+Tab", "space")
        self.assertEqual(app.wait_exit(), 0)

    def test_enter_and_escape_press_no_button(self):
        keys = ("Return", "KP_Enter", "Escape")
        app = self.run_app()
        app.type("2")
        got = app.paste_after(lambda: app.key("Tab", "Tab", "space", "Tab", "Tab", "space"))
        app.assert_series(got, 2, 10)  # focus now on Zwischenablage

        app.key("Tab", *keys)              # OK: must not end the program
        app.key("Tab", "Tab")              # Export iCalendar, count field
        app.type("7")                      # changes the inputs, not the list
        app.key("Tab", "Tab", "Tab", *keys)  # interval, Tage, Starten: must not start
        app.key("Tab", "Tab")              # list, Zwischenablage
        marker = app.mark()
        app.key(*keys)                     # must not copy
        app.settle()
        self.assertTrue(app.alive(), "Enter or Escape on OK ended the program")
        self.assertEqual(e2e.read_selection(), marker, "Enter or Escape pressed Zwischenablage")
        # The copy shows the list unchanged: Enter on Starten built no new one (count 7).
        got = app.paste_after(lambda: app.key("space"))
        app.assert_series(got, 2, 10)
        self.assertTrue(app.alive())

    def test_disabled_buttons_are_skipped(self):
        # Each path must end on OK; Space there ends the program. Landing anywhere else leaves
        # it running.
        cases = [
            ("no interval: Starten, Zwischenablage skipped", "", ["Tab", "Tab", "Tab"]),
            ("interval set: Zwischenablage skipped", "5", ["Tab", "Tab", "Tab", "Tab"]),
            ("backwards: Export iCalendar skipped", "", ["shift+Tab", "shift+Tab"]),
        ]
        for name, interval, keys in cases:
            with self.subTest(name), e2e.Turnolia(BINARY) as app:
                app.up()
                if interval:
                    app.type(interval)
                app.key(*keys, "space")
                self.assertEqual(app.wait_exit(timeout=5), 0)


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main(verbosity=2)
