#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What a blind user hears: the screen reader itself (Orca, speech to a null device) over the real
binary, driven by key presses only, its utterances read from its debug file.

    tests/xrun --wm -- dbus-run-session -- /usr/bin/python3 screen_reader.py path/to/turnolia
(Debian's python3, for its pyatspi.)
"""
import datetime
import glob
import os
import re
import sys
import unittest

sys.dont_write_bytecode = True
from gi.repository import GLib  # noqa: E402
from atspi_e2e import accessibility_env, application, pyatspi, walk  # noqa: E402
from orca_e2e import LANGUAGES, SPEAK_TIMEOUT, Orca  # noqa: E402
import turnolia_e2e as e2e  # noqa: E402

BINARY = None
ERROR_RUNS = int(os.environ.get("TURNOLIA_ORCA_ERROR_RUNS", "10"))  # 10 of 10 must be heard


# How a German speaker says a day, written out here apart from the program's own words.
WEEKDAYS = ["Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag"]
MONTHS = ["Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August", "September",
          "Oktober", "November", "Dezember"]


def spoken(d):
    return f"{WEEKDAYS[d.weekday()]}, {d.day}. {MONTHS[d.month - 1]} {d.year}"


def taken(d):
    """What Enter in the calendar says of the day it took."""
    return f"Startdatum: {spoken(d)} übernommen"


SPOKEN_DAY = re.compile(r"(%s), (\d{1,2})\. (%s) (\d{1,4})" % ("|".join(WEEKDAYS), "|".join(MONTHS)))


def days_in(utterance):
    """The days an utterance names in words (their weekdays checked too)."""
    days = []
    for weekday, day, month, year in SPOKEN_DAY.findall(utterance):
        d = datetime.date(int(year), MONTHS.index(month) + 1, int(day))
        if WEEKDAYS[d.weekday()] == weekday:
            days.append(d)
    return days


# The program's clock for the calendar's walk: a day late in December, so that the weeks cross
# into the next year. It runs on from there (libfaketime), the monotonic clock untouched.
FAKE_TODAY = datetime.date(2026, 12, 17)
FAKETIME = next(iter(sorted(glob.glob("/usr/lib/*/faketime/libfaketime.so.1"))), None)


class ScreenReader(unittest.TestCase):
    def setUp(self):
        # A screen reader of its own for each test: one that still waits on a program killed by
        # the last test would be late for this one.
        self.orca = None
        self.addCleanup(lambda: self.orca and self.orca.close())

    def use_orca(self, language):
        """A fresh screen reader speaking language ("en", "de"), in place of the last one."""
        if self.orca:
            self.orca.close()
            self.orca = None
        self.orca = Orca(language).__enter__()

    def start(self, env=None):
        """The program up, its first field read out (with the calendar's keys in its description):
        from here on keys reach it."""
        if self.orca is None:
            self.use_orca("en")
        at = self.orca.mark()
        app = e2e.Turnolia(BINARY, env=accessibility_env() if env is None else env)
        self.addCleanup(app.close)
        app.up()
        self.spoken("Alt+D", at, "the interval field, naming the calendar's keys")
        self.started = at
        return app

    def spoken(self, match, at, what):
        return self.orca.wait_spoken(match, after=at, what=what)

    def focused(self):
        """The name of the program's object that has the keyboard focus, as AT-SPI reports it;
        None while a window is going away under the walk (its objects vanish mid-way)."""
        try:
            for o in walk(application(self.app)):
                if o.getState().contains(pyatspi.STATE_FOCUSED):
                    return o.name
        except GLib.GError:
            pass
        return None

    def wait_focus(self, name, what):
        e2e.wait_for(lambda: self.focused() == name, SPEAK_TIMEOUT,
                     f"the focus back on {name} ({what})", interval=0.2)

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
        self.after(["alt+s"], lambda u: "10 Termine" in u and spoken(today) in u,
                   "the count and the first date of the series, in words")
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
        # The focus is back on the button, and the result is the last thing said: what came
        # after it would cut it off. (What comes before it differs: Orca 43 names the button,
        # Orca 48 the main window.)
        self.wait_focus("Export iCalendar", "after the export")
        said = self.orca.settled(at)
        self.assertIn("Gespeichert: " + path, said[-1], f"the result cut off: {said!r}")
        self.assertEqual(app.files_written(), ["export.ics"])

        # Alt+D: the calendar, read by its name and the start date.
        at_calendar = self.orca.mark()
        said = self.after(["alt+d"], "Startdatum", "the calendar")
        self.assertIn("calendar", said)
        self.spoken(spoken(today), at_calendar, "the start date in the calendar, in words")
        # The arrow moves the calendar's focus only; Enter takes the day, and it is spoken.
        def start_label():
            labels = [o.name for o in walk(application(app)) if o.getRole() == pyatspi.ROLE_LABEL]
            return next((n for n in labels if n.count(".") == 2 and len(n) == 10), None)
        app.key("Right")
        app.settle()
        self.assertEqual(start_label(), e2e.date_text(today), "the arrow changed the start date")
        tomorrow = e2e.date_text(today + datetime.timedelta(days=1))
        self.after(["Return"], taken(today + datetime.timedelta(days=1)), "the new start date")
        e2e.wait_for(lambda: start_label() == tomorrow, what=f"Label_Start showing {tomorrow}")
        self.assertEqual(app.stderr(), "")

    def start_label(self):
        labels = [o.name for o in walk(application(self.app))
                  if o.getRole() == pyatspi.ROLE_LABEL]
        return next((n for n in labels if n.count(".") == 2 and len(n) == 10), None)

    def test_the_calendar_speaks_each_move(self):
        for language in ("de", "en"):
            with self.subTest(orca=language):
                self.use_orca(language)
                self.walk_the_calendar()

    def walk_the_calendar(self):
        self.app = app = self.start(self.clock_env())
        today = FAKE_TODAY
        # The first Tab walk, one stop at a time (a screen reader reads only where the focus
        # rests): Tage, the list, OK, the count, and back in the interval field the start date.
        # Each stop by its name or, as Orca at times reads a field, by what it holds.
        for stop in (("Tage",), ("Termine", "noch nicht"), ("OK",), ("Anzahl", "10")):
            self.after(["Tab"], lambda u, stop=stop: u.startswith(stop), f"the Tab stop {stop}")
        self.after(["Tab"], "Startdatum " + e2e.date_text(today), "the start date on the Tab walk")

        self.after(["alt+d"], "Startdatum", "the calendar")
        # Each arrow is heard with its day, the first one too; the start date stays.
        day = today
        for _ in range(5):
            day += datetime.timedelta(days=1)
            self.after(["Right"], spoken(day), f"the marked day {day}")
        self.assertEqual(self.start_label(), e2e.date_text(today), "an arrow set the start date")
        # A week at a time into the next month (and year): the new month is heard.
        months = set()
        for _ in range(6):
            day += datetime.timedelta(days=7)
            months.add(day.month)
            self.after(["Down"], spoken(day), f"the marked day {day}")
        self.assertGreater(len(months), 1)
        self.assertEqual(day, today + datetime.timedelta(days=5 + 42))
        self.assertEqual(self.start_label(), e2e.date_text(today), "an arrow set the start date")
        self.after(["Return"], taken(day), "the new start date")
        e2e.wait_for(lambda: self.start_label() == e2e.date_text(day),
                     what=f"Label_Start showing {day}")
        # The month key keeps the day of the month; Space says what Enter would take.
        day = day.replace(month=day.month + 1)
        self.after(["ctrl+Right"], spoken(day), f"the same day next month, {day}")
        self.after(["space"], spoken(day) + " markiert; Eingabetaste übernimmt", "Space")
        self.after(["Return"], taken(day), "the start date a month on")
        e2e.wait_for(lambda: self.start_label() == e2e.date_text(day),
                     what=f"Label_Start showing {day}")
        self.assertEqual(app.stderr(), "")
        app.close()

    def clock_env(self):
        """The program's environment with its clock at FAKE_TODAY (running on from there)."""
        self.assertIsNotNone(FAKETIME, "libfaketime is not installed (scripts/install-deps)")
        env = accessibility_env()
        env["LD_PRELOAD"] = ":".join(p for p in (env.get("LD_PRELOAD"), FAKETIME) if p)
        env["FAKETIME"] = "@" + FAKE_TODAY.isoformat() + " 12:00:00"
        env["FAKETIME_DONT_FAKE_MONOTONIC"] = "1"
        # In the sanitizer build the clock's library comes before the sanitizer's runtime.
        env["ASAN_OPTIONS"] = ":".join(o for o in (env.get("ASAN_OPTIONS"),
                                                   "verify_asan_link_order=0") if o)
        return env

    def day_named(self, keys, what):
        """Presses keys; returns the one day that Orca then names in words (waiting for the first,
        and checking that no other was named by the time it is taken)."""
        at = self.orca.mark()
        self.app.key(*keys)
        self.spoken(lambda u: days_in(u), at, what)
        named = {d for u in self.orca.spoken_since(at) for d in days_in(u)}
        self.assertEqual(len(named), 1, f"{what}: more than one day heard: {named}")
        return named.pop()

    def test_coming_back_to_the_calendar_it_names_where_the_keys_go_on(self):
        for language in ("de", "en"):
            with self.subTest(orca=language):
                self.use_orca(language)
                self.come_back_to_the_calendar(language)

    def come_back_to_the_calendar(self, language):
        # The desktop's language too: the calendar shows its names, the words stay German.
        env = self.clock_env()
        for var in ("LC_ALL", "LC_MESSAGES", "LC_TIME", "LANGUAGE"):
            env.pop(var, None)
        env.update({k: v for k, v in LANGUAGES[language].items() if k in ("LANG", "LANGUAGE")})
        self.app = app = self.start(env)
        today = FAKE_TODAY
        # Browsed a month on without Enter, then left: the start date stays.
        self.after(["alt+d"], spoken(today), "the start date in words on entering")
        browsed = today.replace(month=1, year=today.year + 1)
        self.after(["ctrl+Right"], spoken(browsed), f"the same day next month, {browsed}")
        self.after(["Tab"], "Startdatum " + e2e.date_text(today), "the interval field again")
        # Back with Alt+D: the day it names is where the next key goes on from.
        at = self.orca.mark()
        named = self.day_named(["alt+d"], "the day Alt+D names")
        self.spoken("Startdatum", at, "the calendar by its name")
        following = self.day_named(["Right"], "the day the next Right names")
        self.assertEqual(following - named, datetime.timedelta(days=1),
                         f"Alt+D named {named}, the next Right {following}")
        self.assertEqual(named, today, "entering the calendar marks the start date")
        self.after(["Return"], taken(following), "Enter: the day taken, in words")
        e2e.wait_for(lambda: self.start_label() == e2e.date_text(following),
                     what=f"Label_Start showing {following}")
        self.assertEqual(app.stderr(), "")
        app.close()

    def test_heard_once_and_whole(self):
        self.app = app = self.start()
        # Up to the list: everything of the start has been spoken by then.
        at = self.orca.mark()
        app.key("Tab", "Tab")
        self.spoken("noch nicht gestartet", at, "the list's placeholder whole")
        back = self.orca.mark()
        start = self.orca.utterances()[self.started:back]
        described = [u for u in start if "alle N Tage oder Wochen" in u]
        self.assertEqual(len(described), 1, f"the start's description, once: {start!r}")
        app.key("shift+Tab", "shift+Tab")
        self.spoken("Startdatum", back, "back in the interval field")
        # Typing into the interval: a notice when "Starten" becomes available, and when not,
        # each once, not at every key.
        at = self.orca.mark()
        app.type("1")
        self.spoken("Starten verfügbar", at, "the notice that Starten is available")
        app.type("25")
        app.key("BackSpace", "BackSpace", "BackSpace")
        self.spoken("Starten nicht verfügbar", at, "the notice that Starten is not available")
        said = self.orca.spoken_since(at)
        available = [u for u in said if "Starten verfügbar" in u]
        unavailable = [u for u in said if "Starten nicht verfügbar" in u]
        self.assertEqual((len(available), len(unavailable)), (1, 1), f"each once: {said!r}")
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
            app.key("Return")
            self.wait_focus("Export iCalendar", f"run {run}")
        self.assertTrue(app.alive())


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main()
