#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Where the file went: after an export the tick reads the file's full path to a screen reader
and shows it in a tooltip, and the desktop's recent files list the file; where that list cannot
be written, the export goes on as ever. The real binary, read through AT-SPI.

    tests/xrun --wm -- dbus-run-session -- /usr/bin/python3 saved.py path/to/turnolia
(Debian's python3, for its pyatspi.)
"""
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

sys.dont_write_bytecode = True
from atspi_e2e import accessibility_env, application, pyatspi, showing, walk  # noqa: E402
import turnolia_e2e as e2e  # noqa: E402

BINARY = None
TICK = (497 + 12, 198 + 11)  # the middle of Image_EXP, in window coordinates
NS = {"mime": "http://www.freedesktop.org/standards/shared-mime-info",
      "bookmark": "http://www.freedesktop.org/standards/desktop-bookmarks"}


def windows():
    """{id: (override redirect, (width, height))} of the top-level X windows that are shown."""
    out = e2e.run("xwininfo", "-root", "-children").stdout.decode()
    shown = {}
    for wid in re.findall(r"^\s+(0x[0-9a-f]+)", out, re.M):
        r = e2e.run("xwininfo", "-id", wid, "-stats", check=False)
        info = r.stdout.decode()
        if r.returncode == 0 and "Map State: IsViewable" in info:
            size = tuple(int(re.search(rf"{k}: (\d+)", info).group(1)) for k in ("Width", "Height"))
            shown[wid] = ("Override Redirect State: yes" in info, size)
    return shown


def recent(data_home):
    """{uri: (MIME type, [application names])} of the recent-files list."""
    try:
        root = ET.parse(os.path.join(data_home, "recently-used.xbel")).getroot()
    except (OSError, ET.ParseError):
        return None
    entries = {}
    for b in root.iter("bookmark"):
        mime = b.find(".//mime:mime-type", NS)
        apps = [a.get("name") for a in b.iterfind(".//bookmark:application", NS)]
        entries[b.get("href")] = (None if mime is None else mime.get("type"), apps)
    return entries


class Saved(unittest.TestCase):
    def start(self, data_home, cwd_name=None):
        env = accessibility_env()
        env["XDG_DATA_HOME"] = data_home
        app = e2e.Turnolia(BINARY, env=env)
        self.addCleanup(app.close)
        if cwd_name:  # a directory of that name inside the run's own
            parent = app.cwd
            app.cwd = os.path.join(parent, cwd_name)
            os.mkdir(app.cwd)
            self.addCleanup(shutil.rmtree, parent, True)
        app.up()
        self.application = application(app)
        main = e2e.wait_for(lambda: next(
            (w for w in walk(self.application) if w.getRole() == pyatspi.ROLE_FRAME
             and w.name == "Turnolia" and showing(w)), None), what="the main window")
        ticks = [o for o in walk(main) if o.getRole() == pyatspi.ROLE_ICON and o.name == "Exportiert"]
        self.assertEqual(len(ticks), 1)
        app.type("1")
        app.key("Tab", "Tab", "space")            # Tage, Starten: ten days from today
        app.key("Tab", "Tab", "Tab", "Tab")       # list, Zwischenablage, OK, Export iCalendar
        return app, ticks[0]

    def dialog(self):
        return e2e.wait_for(lambda: next(
            (w for w in walk(self.application) if w.getRole() == pyatspi.ROLE_FRAME
             and w.name == "Export-Parameter" and showing(w)), None), what="the export dialog")

    def export(self, app, dated=False):
        """Exports through the dialog; returns the name of the file."""
        app.key("space")
        dialog = self.dialog()
        name = "export.ics"
        if dated:
            radio = next(o for o in walk(dialog) if o.getRole() == pyatspi.ROLE_RADIO_BUTTON
                         and re.fullmatch(r"export\d{6}\.ics", o.name))
            radio.queryAction().doAction(0)
            e2e.wait_for(lambda: radio.getState().contains(pyatspi.STATE_CHECKED),
                         what="the dated name chosen")
            name = radio.name
        app.key("Return")
        e2e.wait_for(lambda: not showing(dialog), what="the dialog to close")
        e2e.wait_for(lambda: os.path.isfile(os.path.join(app.cwd, name)), what=name)
        return name

    def tooltip_ink(self, app, before):
        """Points at the tick until a tooltip shows; returns how many of its pixels are dark:
        the ink of its text, whichever way GTK wraps the lines."""
        def tooltip():
            new = [(wid, size) for wid, (override, size) in windows().items()
                   if override and wid not in before]
            return new[0] if len(new) == 1 else None

        # The pointer comes to rest on the tick; a hand on the mouse moves it again now and then
        # (GTK waits for a pause in the motion, and takes a jump into the window not for one).
        shown = None
        for x in [TICK[0], TICK[0] + 1] * 4:
            e2e.run("xdotool", "mousemove", "--window", str(app.wid), str(x), str(TICK[1]))
            try:
                shown = e2e.wait_for(tooltip, timeout=2, what="a tooltip", interval=0.1)
                break
            except AssertionError:
                continue
        self.assertIsNotNone(shown, "no tooltip at the tick")
        # GTK sizes the window after it shows it: the same size twice is the final one.
        last = [shown]

        def settled():
            now = tooltip()
            done = now if now == last[0] else None
            last[0] = now
            return done
        wid, _ = e2e.wait_for(settled, what="the tooltip's size to settle", interval=0.2)
        png = os.path.join(app.scratch, f"tooltip-{wid}-{len(os.listdir(app.scratch))}.png")
        e2e.run("import", "-window", wid, png, timeout=20)
        # Inside the frame, whose length follows the wrapping and not the text.
        ink = e2e.run("convert", png, "-shave", "3x3", "-colorspace", "Gray", "-threshold", "50%",
                      "-format",
                      "%[fx:round(w*h*(1-mean))]", "info:", timeout=20).stdout
        return int(ink)

    def test_tick_says_where_and_recent_files_list_the_file(self):
        tmp = tempfile.mkdtemp(prefix="turnolia-e2e-")
        self.addCleanup(shutil.rmtree, tmp, True)
        data_home = os.path.join(tmp, "new", "share")  # not there yet: made for the list
        app, tick = self.start(data_home, cwd_name="Kurse B\u00fcro")
        cwd = os.path.realpath(app.cwd)
        self.assertEqual(tick.description, "")
        e2e.run("xdotool", "mousemove", "0", "0")
        before = windows()

        self.export(app)
        path = os.path.join(cwd, "export.ics")
        e2e.wait_for(lambda: showing(tick), what="the tick shown")
        self.assertEqual(tick.description, "Gespeichert: " + path)
        # The tooltip holds the whole path: far more ink than the tick's name alone would take.
        ink = self.tooltip_ink(app, before)
        # (About 18 dark pixels a character at 96 dpi; "Exportiert" alone would be some 200.)
        self.assertGreater(ink, 8 * len("Gespeichert: " + path), "the tooltip holds less text")
        # The list is written beside the window, a moment later.
        listed = {pathlib.Path(path).as_uri(): ("text/calendar", ["turnolia"])}
        e2e.wait_for(lambda: recent(data_home) == listed, what=f"the list to hold {listed}")
        self.assertEqual(os.stat(data_home).st_mode & 0o777, 0o700)

        # A later export says where that file went, and the list holds both.
        e2e.run("xdotool", "mousemove", "0", "0")
        e2e.wait_for(lambda: not [w for wid, (o, w) in windows().items() if o and wid not in before],
                     what="the tooltip to go")
        app.focus()
        name = self.export(app, dated=True)
        dated = os.path.join(cwd, name)
        e2e.wait_for(lambda: tick.description == "Gespeichert: " + dated,
                     what=f"the tick to read {dated} (reads {tick.description!r})")
        # The same text but for six digits more: more ink.
        self.assertGreater(self.tooltip_ink(app, before), ink + 6 * 6, "the tooltip did not follow")
        uris = {pathlib.Path(p).as_uri(): ("text/calendar", ["turnolia"]) for p in (path, dated)}
        e2e.wait_for(lambda: recent(data_home) == uris, what=f"the list to hold {uris}")
        self.assertEqual(app.stderr(), "")

        # The command line adds nothing to the list.
        listed = pathlib.Path(data_home, "recently-used.xbel").read_bytes()
        env = dict(os.environ, XDG_DATA_HOME=data_home)
        subprocess.run([BINARY, "--count=2", "--ics=cli.ics"], cwd=app.cwd, env=env, check=True,
                       timeout=30)
        self.assertTrue(os.path.isfile(os.path.join(app.cwd, "cli.ics")))
        self.assertEqual(pathlib.Path(data_home, "recently-used.xbel").read_bytes(), listed)

    def test_unusable_list_changes_nothing(self):
        def a_file(d):
            pathlib.Path(d, "share").write_text("not a directory\n")
            return os.path.join(d, "share")

        def list_is_a_directory(d):
            os.makedirs(os.path.join(d, "share", "recently-used.xbel"))
            return os.path.join(d, "share")

        def read_only(d):
            share = os.path.join(d, "share")
            os.mkdir(share)
            subprocess.run(["mount", "-t", "tmpfs", "-o", "ro", "tmpfs", share], check=True)
            self.addCleanup(subprocess.run, ["umount", share], check=True)
            return share

        cases = [a_file, list_is_a_directory]
        if os.geteuid() == 0:
            cases.append(read_only)
        else:
            print("not root: no read-only file system to try", file=sys.stderr)
        for make in cases:
            with self.subTest(make.__name__):
                tmp = tempfile.mkdtemp(prefix="turnolia-e2e-")
                self.addCleanup(shutil.rmtree, tmp, True)
                data_home = make(tmp)
                made = sorted(str(p.relative_to(tmp)) for p in pathlib.Path(tmp).rglob("*"))
                app, tick = self.start(data_home)
                before = windows()
                self.export(app)
                e2e.wait_for(lambda: showing(tick), what="the tick shown")
                self.assertEqual(tick.description,
                                 "Gespeichert: " + os.path.join(os.path.realpath(app.cwd), "export.ics"))
                app.settle()
                self.assertEqual(set(windows()), set(before), "a window came or went")
                self.assertEqual(app.stderr(), "")
                self.assertEqual(sorted(str(p.relative_to(tmp)) for p in pathlib.Path(tmp).rglob("*")),
                                 made)
                app.close()


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main()
