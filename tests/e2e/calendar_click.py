#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Clicks into the calendar with the real pointer (xdotool) wherever they land: on a day, the
heading's texts and border, the day names, the strips around the days. Each takes the day the
calendar shows as the start date; a press inside with the release outside does not. The start
date is read as a screen reader reads it (the calendar's description, through AT-SPI).

    tests/xrun --wm -- dbus-run-session -- /usr/bin/python3 calendar_click.py path/to/turnolia
"""
import datetime
import sys
import unittest

sys.dont_write_bytecode = True
from atspi_e2e import accessibility_env, application, pyatspi, walk  # noqa: E402
import turnolia_e2e as e2e  # noqa: E402

BINARY = None


class CalendarClick(unittest.TestCase):
    def test_a_click_anywhere_inside_takes_the_shown_day(self):
        app = e2e.Turnolia(BINARY, env=accessibility_env())
        self.addCleanup(app.close)
        app.up()
        application_ = application(app)
        cal = e2e.wait_for(
            lambda: next((o for o in walk(application_)
                          if o.getRole() == pyatspi.ROLE_CALENDAR and o.name == "Startdatum"),
                         None), what="the calendar on the accessibility bus")
        box = cal.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        x0, y0, w, h = box.x, box.y, box.width, box.height

        def at(fx, fy):
            return str(x0 + int(fx * (w - 1))), str(y0 + int(fy * (h - 1)))

        def click(point):
            e2e.run("xdotool", "mousemove", "--sync", *point, "click", "1")

        def start_date_after(action, old):
            action()
            return e2e.wait_for(lambda: cal.description != old and cal.description,
                                what="the start date to change")

        # Where the parts of the calendar lie, as shares of its height (96 dpi, GTK 2.24): the
        # heading to 0.14, the day names to 0.24, the days to 0.86, then a strip.
        day = at(0.5, 0.55)
        places = {
            "the month's name": at(0.25, 0.075),
            "the year": at(0.75, 0.075),
            "the day names": at(0.5, 0.19),
            "the heading's border": at(0.5, 0.0),
            "the strip below the last row": at(0.5, 0.99),
            "the left border": at(0.0, 0.5),
        }
        for what, point in places.items():
            with self.subTest(what):
                click(day)
                e2e.wait_for(lambda: cal.description.count(".") == 2, what="a start date")
                clicked = cal.description
                app.key("Right", "space")  # the calendar's selection moves on; no click
                app.settle()
                self.assertEqual(cal.description, clicked)
                shown = start_date_after(lambda: click(point), clicked)
                d = datetime.datetime.strptime(clicked, "%d.%m.%Y").date()
                self.assertEqual(shown, e2e.date_text(d + datetime.timedelta(days=1)))

        # Pressed inside, released outside: no click.
        click(day)
        app.key("Right", "space")
        app.settle()
        before = cal.description
        e2e.run("xdotool", "mousemove", "--sync", *at(0.5, 0.99), "mousedown", "1")
        e2e.run("xdotool", "mousemove", "--sync", str(x0 + w + 40), str(y0 + h // 2),
                "mouseup", "1")
        app.settle()
        self.assertEqual(cal.description, before)


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main()
