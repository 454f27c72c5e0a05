#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What a screen reader reads of both windows: the real binary with GTK's accessibility modules,
read from another process through AT-SPI, on a private D-Bus session. Every field, text area,
calendar and tick is found by its name, none by coordinates; Tab walks them in the tab order.

    tests/xrun --wm -- dbus-run-session -- /usr/bin/python3 accessible.py path/to/turnolia
(Debian's python3, for its pyatspi.)
"""
import datetime
import sys
import unittest

sys.dont_write_bytecode = True
from atspi_e2e import accessibility_env, application, pyatspi, showing, walk  # noqa: E402
import turnolia_e2e as e2e  # noqa: E402

BINARY = None


def relations(obj):
    out = set()
    for r in obj.getRelationSet():
        kind = {pyatspi.RELATION_LABELLED_BY: "labelled by",
                pyatspi.RELATION_DESCRIBED_BY: "described by"}.get(r.getRelationType())
        if kind:
            out |= {f"{kind} {r.getTarget(i).name}" for i in range(r.getNTargets())}
    return out


class ScreenReader(unittest.TestCase):
    def start(self, modules):
        app = e2e.Turnolia(BINARY, env=accessibility_env(modules))
        self.addCleanup(app.close)
        return app.up()

    def window(self, app_accessible, title):
        return e2e.wait_for(
            lambda: next((w for w in walk(app_accessible)
                          if w.getRole() == pyatspi.ROLE_FRAME and w.name == title and showing(w)),
                         None), what=f"the window {title!r}")

    def find(self, window, role, name):
        found = [o for o in walk(window) if o.getRole() == role and o.name == name]
        self.assertEqual(len(found), 1, f"{name!r} ({role}) found {len(found)} times")
        return found[0]

    def focused(self, window):
        return next((o.name for o in walk(window)
                     if o.getState().contains(pyatspi.STATE_FOCUSED)), None)

    def assert_tab_walk(self, app, window, names):
        """From the focus on names[0], each Tab lands on the next name, the last back on the first."""
        e2e.wait_for(lambda: self.focused(window) == names[0], what=f"the focus on {names[0]!r}")
        for name in names[1:] + names[:1]:
            app.key("Tab")
            e2e.wait_for(lambda: self.focused(window) == name,
                         what=f"Tab to {name!r} (focus on {self.focused(window)!r})")

    def test_both_windows_read_by_name_and_tab_walks_them_in_order(self):
        app = self.start(modules=True)
        application_ = application(app)
        main = self.window(application_, "Turnolia")
        today = e2e.date_text(datetime.date.today())

        interval = self.find(main, pyatspi.ROLE_TEXT, "Intervall")
        e2e.wait_for(lambda: interval.description ==
                     f"Startdatum {today}. alle N Tage oder Wochen. Startdatum: Alt+D, dann "
                     "Pfeiltasten und Eingabetaste", what="the interval field's description")
        self.assertIn("labelled by alle", relations(interval))
        count = self.find(main, pyatspi.ROLE_TEXT, "Anzahl (1-100)")
        self.assertIn("labelled by Anzahl (1-100):", relations(count))
        calendar = self.find(main, pyatspi.ROLE_CALENDAR, "Startdatum")
        e2e.wait_for(lambda: calendar.description == today, what="the chosen date read")
        self.assertIn(f"described by {today}", relations(calendar))
        listing = self.find(main, pyatspi.ROLE_TEXT, "Termine")
        self.assertEqual(listing.queryText().getText(0, -1), "noch nicht gestartet")
        ticks = [self.find(main, pyatspi.ROLE_ICON, n)
                 for n in ("In die Zwischenablage kopiert", "Exportiert")]
        self.assertEqual([showing(t) for t in ticks], [False, False])

        # Tab skips what is disabled; the selected unit is the one radio stop.
        self.assert_tab_walk(app, main, ["Intervall", "Tage", "Termine", "OK", "Anzahl (1-100)"])
        app.type("7")
        app.key("alt+s")  # Starten, the focus staying: the list, and the two outputs open
        e2e.wait_for(lambda: listing.queryText().getText(0, 11) == today + "\n",
                     what="the list read as its text")
        self.assert_tab_walk(app, main, ["Intervall", "Tage", "Starten", "Termine",
                                         "Zwischenablage", "OK", "Export iCalendar",
                                         "Anzahl (1-100)"])
        app.key("Tab", "Tab", "Tab", "Tab", "space")  # Zwischenablage
        e2e.wait_for(lambda: showing(ticks[0]), what="the clipboard tick read as shown")

        app.key("Tab", "Tab", "space")  # Export iCalendar: the dialog
        dialog = self.window(application_, "Export-Parameter")
        bez = self.find(dialog, pyatspi.ROLE_TEXT, "Bezeichnung des Termins (erforderlich)")
        self.assertIn("labelled by Bezeichnung des Termins (erforderlich):", relations(bez))
        self.find(dialog, pyatspi.ROLE_TEXT, "ausführlichere Beschreibung (fakultativ)")
        self.find(dialog, pyatspi.ROLE_TEXT, "Kategorie/Unterkalender (fakultativ)")
        ohne = self.find(dialog, pyatspi.ROLE_RADIO_BUTTON, "export.ics")
        self.assertIn("labelled by Name der ics-Exportdatei:", relations(ohne))
        self.assert_tab_walk(app, dialog, [
            "Bezeichnung des Termins (erforderlich)", "lfd. Nr. (1-10) anhängen",
            "ausführlichere Beschreibung (fakultativ)", "Kategorie/Unterkalender (fakultativ)",
            "OK", "export.ics", "letzten Eintrag bennenen"])
        app.key("Return")
        e2e.wait_for(lambda: showing(ticks[1]), what="the export tick read as shown")
        self.assertEqual(app.files_written(), ["export.ics"])
        self.assertEqual(app.stderr(), "")

    def test_no_warning_at_start_with_or_without_the_modules(self):
        for modules in (True, False):
            with self.subTest(modules=modules):
                app = self.start(modules)
                app.settle()
                self.assertEqual(app.stderr(), "")
                app.close()


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main()
