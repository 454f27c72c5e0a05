#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Clicks into the calendar with the real pointer (xdotool) wherever they land: on a day, the
heading's texts and border, the day names, the strips around the days. Each takes the day the
calendar shows as the start date; a press inside with the release outside does not. The start
date is read as a screen reader finds it (the label that describes the calendar, through AT-SPI:
the calendar's own description speaks the marked day while keys move it).

    tests/xrun --wm -- dbus-run-session -- /usr/bin/python3 calendar_click.py path/to/turnolia
"""
import datetime
import sys
import unittest

sys.dont_write_bytecode = True
from atspi_e2e import accessibility_env, application, pyatspi, walk  # noqa: E402
import turnolia_e2e as e2e  # noqa: E402

BINARY = None


def drawn_lines(pixels, w, h):
    """The calendar's picture ((r, g, b) of each pixel, row by row) as what is drawn in it: for
    each line of drawing from the top (the heading, the day names, ...) its first and last row
    and which columns are drawn in it."""
    lum = [[(299 * r + 587 * g + 114 * b) // 1000 for r, g, b in pixels[y * w:(y + 1) * w]]
           for y in range(h)]
    # Drawn: far from the row's background (its median), dark on light or light on dark.
    ink = [[abs(v - sorted(row)[w // 2]) > 80 for v in row] for row in lum]
    inner = range(w // 8, w - w // 8)  # beside the frame, where the texts are drawn
    lines, rows = [], []
    for y in range(h + 1):
        # A row across (a line of the frame) or with nothing drawn ends a line of drawing.
        if y < h and sum(ink[y]) <= 0.6 * w and any(ink[y][x] for x in inner):
            rows.append(y)
        elif rows:
            lines.append((rows[0], rows[-1],
                          [any(ink[r][x] for r in rows) for x in range(w)]))
            rows = []
    return lines


def heading_texts(lines):
    """The column ranges of the heading's two texts (month, year), left to right: its two widest
    runs of drawn columns, its arrows narrow ones beside them, whatever the font's widths."""
    drawn = lines[0][2]
    MERGE = 3  # the gaps between a word's letters are narrower
    runs = []
    for x, d in enumerate(drawn):
        if not d:
            continue
        if runs and x - runs[-1][1] <= MERGE:
            runs[-1][1] = x + 1
        else:
            runs.append([x, x + 1])
    if len(runs) < 2:
        raise AssertionError(f"no month and year in the heading: drawn columns {runs}")
    return sorted(sorted(runs, key=lambda r: r[1] - r[0])[-2:])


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
        described_by = [r.getTarget(0) for r in cal.getRelationSet()
                        if r.getRelationType() == pyatspi.RELATION_DESCRIBED_BY]
        self.assertEqual(len(described_by), 1, "the start date's label describes the calendar")
        label = described_by[0]

        def start_date():
            return label.name

        box = cal.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        x0, y0, w, h = box.x, box.y, box.width, box.height

        def at(fx, fy):
            return str(x0 + int(fx * (w - 1))), str(y0 + int(fy * (h - 1)))

        def click(point):
            e2e.run("xdotool", "mousemove", "--sync", *point, "click", "1")

        def start_date_after(action, old):
            action()
            return e2e.wait_for(lambda: start_date() != old and start_date(),
                                what="the start date to change")

        # The heading's texts and the day names from the picture, so that no click lands on an
        # arrow beside the texts, whatever the font; the days fill the middle, the frame is at
        # the edges. The rows of days share out the height, so what is left below them depends
        # on the font (and none with some): the bottom row of pixels is below them with any.
        win = cal.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
        lines = drawn_lines(app.pixels(win.x, win.y, w, h), w, h)
        self.assertGreaterEqual(len(lines), 3, "heading, day names and days drawn")
        heading, names = lines[0], lines[1]
        month, year = heading_texts(lines)

        def on(run, line):
            return str(x0 + (run[0] + run[1]) // 2), str(y0 + (line[0] + line[1]) // 2)

        day = at(0.5, 0.55)
        places = {
            "the month's name": on(month, heading),
            "the year": on(year, heading),
            "the day names": on((0, w), names),
            "the heading's border": at(0.5, 0.0),
            "the strip below the last row": at(0.5, 1.0),
            "the left border": at(0.0, 0.5),
        }
        for what, point in places.items():
            with self.subTest(what, at=point):
                click(day)
                e2e.wait_for(lambda: start_date().count(".") == 2, what="a start date")
                clicked = start_date()
                app.key("Right", "space")  # the calendar's selection moves on; no click
                app.settle()
                self.assertEqual(start_date(), clicked)
                shown = start_date_after(lambda: click(point), clicked)
                d = datetime.datetime.strptime(clicked, "%d.%m.%Y").date()
                self.assertEqual(shown, e2e.date_text(d + datetime.timedelta(days=1)))

        # Pressed inside, released outside: no click.
        click(day)
        app.key("Right", "space")
        app.settle()
        before = start_date()
        e2e.run("xdotool", "mousemove", "--sync", *at(0.5, 1.0), "mousedown", "1")
        e2e.run("xdotool", "mousemove", "--sync", str(x0 + w + 40), str(y0 + h // 2),
                "mouseup", "1")
        app.settle()
        self.assertEqual(start_date(), before)


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main()
