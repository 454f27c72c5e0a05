#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Texts of one role show one size: each group's font size as a screen reader reads it (GAIL's
text attributes through AT-SPI), from the real binary at the screen's resolution.

    tests/xrun --wm [--dpi N] -- dbus-run-session -- /usr/bin/python3 fit_groups.py path/to/turnolia
"""
import sys
import unittest

sys.dont_write_bytecode = True
from atspi_e2e import accessibility_env, application, pyatspi, showing, walk  # noqa: E402
import turnolia_e2e as e2e  # noqa: E402

BINARY = None

MAIN_GROUPS = {
    "headings": ["Startdatum:", "Intervall:"],
    "rows": ["alle", "Anzahl (1-100):", "Tage", "Wochen"],
    "buttons": ["Starten", "OK", "Zwischenablage", "Export iCalendar"],
}
DIALOG_GROUPS = {
    "captions": ["Bezeichnung des Termins (erforderlich):",
                 "ausführlichere Beschreibung (fakultativ):",
                 "Kategorie/Unterkalender (fakultativ):", "Name der ics-Exportdatei:"],
    "choices": ["lfd. Nr. (1-10) anhängen", "letzten Eintrag bennenen", "export.ics", None],
}


def font_size(obj):
    """The pixel size of the text's font, as GAIL reports it ("size:13")."""
    attributes = obj.queryText().getAttributeRun(0, True)[0]
    sizes = [a.split(":", 1)[1] for a in attributes if a.startswith("size:")]
    return int(float(sizes[0])) if sizes else None


class FitGroups(unittest.TestCase):
    def window(self, app_accessible, title):
        return e2e.wait_for(
            lambda: next((w for w in walk(app_accessible)
                          if w.getRole() == pyatspi.ROLE_FRAME and w.name == title and showing(w)),
                         None), what=f"the window {title!r}")

    def sizes(self, window, groups):
        texts = {}
        for o in walk(window):
            if o.getRole() in (pyatspi.ROLE_LABEL, pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_CHECK_BOX,
                               pyatspi.ROLE_RADIO_BUTTON) and o.name:
                texts.setdefault(o.name, font_size(o))
        out = {}
        for group, names in groups.items():
            # None stands for the dated file name, which changes with the day.
            out[group] = {n: texts.get(n) for n in names if n}
            if None in names:
                dated = [n for n in texts if n.startswith("export") and n != "export.ics"]
                self.assertEqual(len(dated), 1, dated)
                out[group][dated[0]] = texts[dated[0]]
        return out

    def test_each_group_reads_one_font_size(self):
        app = e2e.Turnolia(BINARY, env=accessibility_env(True))
        self.addCleanup(app.close)
        app.up()
        acc = application(app)
        main = self.window(acc, "Turnolia")
        app.type("7")
        app.key("alt+s", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "space")  # Export iCalendar
        dialog = self.window(acc, "Export-Parameter")
        for where, window, groups in (("main window", main, MAIN_GROUPS),
                                      ("export dialog", dialog, DIALOG_GROUPS)):
            for group, sizes in self.sizes(window, groups).items():
                with self.subTest(window=where, group=group):
                    print(where, group, sizes)
                    self.assertNotIn(None, sizes.values(), sizes)
                    self.assertEqual(len(set(sizes.values())), 1, sizes)
        app.key("Escape")
        self.assertEqual(app.stderr(), "")


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main()
