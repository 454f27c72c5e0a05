#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The command line, run as a script or a cron job runs it: no display, real files, real users.

    cli.py path/to/turnolia path/to/probe_module.so
"""
import datetime
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

BINARY = None
PROBE = None  # a GTK module that marks a file when the toolkit initialises
HERE = os.path.dirname(os.path.abspath(__file__))
LAST_DAY = datetime.date(9999, 12, 31)
TITLE_DEFAULT = "keine Terminbezeichnung"


def environment(**extra):
    """No display and no session bus; the system's error texts in English."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "GTK_MODULES")}
    env["LC_ALL"] = "C.UTF-8"
    # In the ASan build the exit status also reports leaks (tests/lsan.supp as for every test).
    env.setdefault("LSAN_OPTIONS", "suppressions=" + os.path.join(HERE, "..", "lsan.supp")
                   + ":print_suppressions=0")
    env.update(extra)
    return env


def run(*args, cwd=None, env=None, binary=None, **kw):
    return subprocess.run([binary or BINARY, *args], cwd=cwd, env=env or environment(),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60, **kw)


def date_text(d):
    return f"{d.day:02d}.{d.month:02d}.{d.year:04d}"


def series(start, step_days, count):
    """The list bytes: one date a line, LF after each; days after 31.12.9999 read 31.12.9999."""
    out = b""
    for k in range(count):
        ordinal = start.toordinal() + k * step_days
        day = LAST_DAY if ordinal > LAST_DAY.toordinal() else datetime.date.fromordinal(ordinal)
        out += date_text(day).encode() + b"\n"
    return out


def on_either_day(make_expected, produce):
    """Runs produce() and checks it against what today asks for, read before and after, so that
    a run across midnight still has one day to match."""
    before = datetime.date.today()
    got = produce()
    after = datetime.date.today()
    return got, [make_expected(d) for d in dict.fromkeys([before, after])]


def masked(text):
    """The file's lines with the two that differ between runs (UID, DTSTAMP) blanked."""
    return [re.sub(r"^(UID|DTSTAMP):.*", r"\1:*", line) for line in text.split("\n")]


class Scratch(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="turnolia-cli-")
        os.chmod(self.dir, 0o755)

    def tearDown(self):
        # Directories a test made unwritable, writable again so that a user can remove them.
        for top, dirs, _ in os.walk(self.dir):
            for d in dirs:
                os.chmod(os.path.join(top, d), 0o755)
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def ok(self, *args, **kw):
        r = run(*args, cwd=self.dir, **kw)
        self.assertEqual((r.returncode, r.stderr), (0, b""), args)
        return r.stdout


class List(Scratch):
    def test_bytes_of_the_list(self):
        d = datetime.date
        cases = [
            # args, expected bytes
            (["--start=16.08.2026", "--every=2", "--weeks", "--count=3"],
             b"16.08.2026\n30.08.2026\n13.09.2026\n"),
            (["--start=2028-02-28", "--every=1", "--days", "--count=3"],
             b"28.02.2028\n29.02.2028\n01.03.2028\n"),
            (["--start=30.12.2026", "--count=3"], b"30.12.2026\n31.12.2026\n01.01.2027\n"),
            (["--start=31.1.2026", "--every", "30", "--count", "4"],
             b"31.01.2026\n02.03.2026\n01.04.2026\n01.05.2026\n"),
            (["--start=16.08.2026", "--every=2000000", "--count=3"],
             b"16.08.2026\n10.06.7502\n31.12.9999\n"),
            # a week step beyond 32 bits of days
            (["--start=16.08.2026", "--every=306783379", "--weeks", "--count=2"],
             b"16.08.2026\n31.12.9999\n"),
            (["--start=0001-01-01", "--count=1"], b"01.01.0001\n"),
            (["--start=16.08.2026", "--every=3", "--count=100"], series(d(2026, 8, 16), 3, 100)),
            (["--start=16.08.2026", "--every=5", "--weeks", "--count=100"],
             series(d(2026, 8, 16), 35, 100)),
            # the numbers read as the window's fields read them
            (["--start=16.08.2026", "--every=$A", "--count=%11"], series(d(2026, 8, 16), 10, 3)),
            (["--start=16.08.2026", "--every=0x0a", "--count=&3"], series(d(2026, 8, 16), 10, 3)),
            (["--start=16.08.2026", "--every= \t7", "--count=+02"], series(d(2026, 8, 16), 7, 2)),
            (["--start=16.08.2026", "--every=%101", "--count=010"], series(d(2026, 8, 16), 5, 10)),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                self.assertEqual(self.ok("--list", *args), expected)

    def test_defaults_today_every_day_ten_dates(self):
        cases = [
            ([], 1, 10),
            (["--weeks"], 7, 10),
            (["--every=2"], 2, 10),
            (["--count=1"], 1, 1),
        ]
        for args, step, count in cases:
            with self.subTest(args=args):
                got, wanted = on_either_day(lambda today: series(today, step, count),
                                            lambda: self.ok("--list", *args))
                self.assertIn(got, wanted)

    def test_without_display_separate_values(self):
        r = run("--list", "--every", "7", "--count", "3", cwd=self.dir)
        self.assertNotIn("DISPLAY", environment())
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertRegex(r.stdout.decode(), r"\A(\d\d\.\d\d\.\d{4}\n){3}\Z")
        self.assertEqual(os.listdir(self.dir), [])


class Ics(Scratch):
    TEXTS = ["--title=Gießen, Büro; Flur", "--description=Töpfe\r\nim Flur\rund Büro\\",
             "--category=Haushalt,Büro", "--numbered", "--mark-last"]

    def test_stdout_and_file_hold_the_same_lines(self):
        args = ["--start=16.08.2026", "--every=2", "--weeks", "--count=100"] + self.TEXTS
        t0 = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
        out = self.ok("--ics=-", *args)
        self.ok("--ics", self.path("serie.ics"), *args)
        t1 = datetime.datetime.now(datetime.timezone.utc)
        with open(self.path("serie.ics"), "rb") as f:
            saved = f.read()
        self.assertEqual(os.listdir(self.dir), ["serie.ics"])
        for name, data in (("stdout", out), ("file", saved)):
            with self.subTest(name):
                self.assertNotIn(b"\r", data)
                self.assertTrue(data.endswith(b"END:VCALENDAR\n"))
                text = data.decode("utf-8")
                lines = text.split("\n")[:-1]
                self.assertEqual(len(lines), 5 + 11 * 100)  # DTSTAMP, DESCRIPTION, CATEGORIES
                uids = re.findall(r"^UID:(.*)$", text, re.M)
                self.assertEqual(len(set(uids)), 100)
                for uid in uids:
                    self.assertRegex(uid, r"^\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}"
                                          r"-[0-9A-F]{12}\}$")
                stamps = set(re.findall(r"^DTSTAMP:(.*)$", text, re.M))
                self.assertEqual(len(stamps), 1)
                stamp = datetime.datetime.strptime(stamps.pop(), "%Y%m%dT%H%M%SZ").replace(
                    tzinfo=datetime.timezone.utc)
                self.assertTrue(t0 <= stamp <= t1, (t0, stamp, t1))
                self.assertEqual(re.findall(r"^DTSTART;VALUE=DATE:(.*)$", text, re.M)[:3],
                                 ["20260816", "20260830", "20260913"])
                self.assertIn("SUMMARY:Gießen\\, Büro\\; Flur 1 (von 100)\n", text)
                self.assertIn("SUMMARY:Gießen\\, Büro\\; Flur 100 (von 100) (letzter Eintrag)\n",
                              text)
                self.assertIn("DESCRIPTION:Töpfe\\nim Flur\\nund Büro\\\\\n", text)
                self.assertIn("CATEGORIES:Haushalt,Büro\n", text)
        self.assertEqual(masked(out.decode()), masked(saved.decode()))

    def test_defaults(self):
        def expected(today):
            lines = ["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:Quendt", "METHOD:PUBLISH"]
            for k in range(10):
                day = today + datetime.timedelta(days=k)
                lines += ["BEGIN:VEVENT", "UID:*", "DTSTAMP:*",
                          "DTSTART;VALUE=DATE:" + day.strftime("%Y%m%d"), "TRANSP:OPAQUE",
                          "DTEND;VALUE=DATE:" + (day + datetime.timedelta(days=1)).strftime("%Y%m%d"),
                          "SUMMARY:" + TITLE_DEFAULT, "CLASS:PUBLIC", "END:VEVENT"]
            return lines + ["END:VCALENDAR", ""]

        for args in ([], ["--title="]):
            with self.subTest(args=args):
                got, wanted = on_either_day(expected,
                                            lambda: masked(self.ok("--ics=-", *args).decode()))
                self.assertIn(got, wanted)

    def test_list_and_file_together(self):
        out = self.ok("--list", "--ics=beides.ics", "--start=16.08.2026", "--count=2")
        self.assertEqual(out, b"16.08.2026\n17.08.2026\n")
        with open(self.path("beides.ics"), "rb") as f:
            self.assertEqual(f.read().count(b"BEGIN:VEVENT"), 2)


class Errors(Scratch):
    def test_wrong_command_lines(self):
        p = "turnolia: "
        cases = [
            (["--list", "--count=0"], p + '--count: ungültiger Wert "0" (erlaubt: 1–100)'),
            (["--list", "--count=101"], p + '--count: ungültiger Wert "101" (erlaubt: 1–100)'),
            (["--list", "--count=abc"], p + '--count: ungültiger Wert "abc" (erlaubt: 1–100)'),
            (["--list", "--count="], p + '--count: ungültiger Wert "" (erlaubt: 1–100)'),
            (["--list", "--count=5 "], p + '--count: ungültiger Wert "5 " (erlaubt: 1–100)'),
            (["--list", "--count=1\n2"], p + '--count: ungültiger Wert "1\\x0A2" (erlaubt: 1–100)'),
            (["--list", "--every=0"], p + '--every: ungültiger Wert "0" (erlaubt: 1–2147483647)'),
            (["--ics=-", "--every=-3"], p + '--every: ungültiger Wert "-3" (erlaubt: 1–2147483647)'),
            (["--list", "--every=4294967297"],
             p + '--every: ungültiger Wert "4294967297" (erlaubt: 1–2147483647)'),
            (["--list", "--every=0x"], p + '--every: ungültiger Wert "0x" (erlaubt: 1–2147483647)'),
            (["--list", "--start=31.02.2026"], p + '--start: ungültiges Datum "31.02.2026" '
             "(erlaubt: TT.MM.JJJJ oder JJJJ-MM-TT, Jahre 0001–9999)"),
            (["--list", "--start=0000-01-01"], p + '--start: ungültiges Datum "0000-01-01" '
             "(erlaubt: TT.MM.JJJJ oder JJJJ-MM-TT, Jahre 0001–9999)"),
            (["--list", "--start=16.08.26"], p + '--start: ungültiges Datum "16.08.26" '
             "(erlaubt: TT.MM.JJJJ oder JJJJ-MM-TT, Jahre 0001–9999)"),
            (["--list", "--days", "--weeks"], p + "--days und --weeks schließen einander aus"),
            (["--count=5"], p + "nichts zu tun: --list oder --ics=DATEI angeben"),
            (["--every=2", "--weeks"], p + "nichts zu tun: --list oder --ics=DATEI angeben"),
            (["--list", "--title=Yoga"], p + "--title, --description, --category, --numbered "
             "und --mark-last gelten nur mit --ics"),
            (["--list", "--numbered"], p + "--title, --description, --category, --numbered "
             "und --mark-last gelten nur mit --ics"),
            (["--list", "--ics=-"], p + "--list und --ics=- schreiben beide auf die "
             "Standardausgabe: nur eines angeben"),
            (["--ics="], p + '--ics: ungültiger Wert "" (erlaubt: ein Dateiname oder -)'),
            (["--list", "--bogus"], p + 'unbekannte Option "--bogus"'),
            (["--list", "-x"], p + 'unbekannte Option "-x"'),
            (["--list", "export.ics"], p + 'überzähliges Argument "export.ics"'),
            (["--ics=x.ics", "--title=\udcff"], p + "--title: der Text ist kein gültiges UTF-8"),
            (["--list", "--count"], p + "Missing argument for --count"),
            # an on/off option takes no value: one given means something else than it says
            (["--list", "--weeks=no"], p + '--weeks: ungültiger Wert "no" (erlaubt: kein Wert)'),
            (["--list", "--weeks=0"], p + '--weeks: ungültiger Wert "0" (erlaubt: kein Wert)'),
            (["--list=yes"], p + '--list: ungültiger Wert "yes" (erlaubt: kein Wert)'),
            (["--ics=x.ics", "--numbered="], p + '--numbered: ungültiger Wert "" (erlaubt: kein Wert)'),
            (["--help=x"], p + '--help: ungültiger Wert "x" (erlaubt: kein Wert)'),
            (["--version=x"], p + '--version: ungültiger Wert "x" (erlaubt: kein Wert)'),
            # the value of an option that takes one is no option, even where it looks like one
            (["--list", "--title", "--weeks=no"], p + "--title, --description, --category, "
             "--numbered und --mark-last gelten nur mit --ics"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                r = run(*args, cwd=self.dir)
                self.assertEqual(r.returncode, 2)
                self.assertEqual(r.stdout, b"")
                self.assertEqual(r.stderr.decode("utf-8", "surrogateescape"), message + "\n")
                self.assertEqual(os.listdir(self.dir), [], "nothing may be written")

    def test_values_in_messages_are_cut_short_and_escaped(self):
        """A value of any length gives a short line; a value that is not UTF-8 still gives text.
        Characters count, not bytes: the cut never splits one."""
        p = "turnolia: "
        date = p + '--start: ungültiges Datum "{}" (erlaubt: TT.MM.JJJJ oder JJJJ-MM-TT, Jahre 0001–9999)'
        count = p + '--count: ungültiger Wert "{}" (erlaubt: 1–100)'
        cases = [
            (["--list", "--start=" + "1" * 100000], date.format("1" * 60 + "…")),
            (["--list", "--start=" + "1" * 60], date.format("1" * 60)),
            (["--list", "--start=" + "1" * 61], date.format("1" * 60 + "…")),
            (["--list", "--start=" + "ü" * 70], date.format("ü" * 60 + "…")),
            (["--list", "--start=" + "x" * 59 + "€y"], date.format("x" * 59 + "€…")),
            (["--list", "--start=ab\udcff\udcc3cd"], date.format("ab\\xFF\\xC3cd")),
            (["--list", "--start=" + "\udcff" * 61], date.format("\\xFF" * 60 + "…")),
            (["--list", "--start=a\tb\x85c\x7f"], date.format("a\\x09b\\u0085c\\x7F")),
            # marks and overrides of the writing direction, line and paragraph separators
            (["--list", "--start=a\u202eb\u202ac\u2066d\u2069e\u200ef\u200fg\u061ch"],
             date.format("a\\u202Eb\\u202Ac\\u2066d\\u2069e\\u200Ef\\u200Fg\\u061Ch")),
            (["--list", "--start=1\u20282\u20293"], date.format("1\\u20282\\u20293")),
            # invisible: zero-width space, joiner, word joiner, byte order mark, soft hyphen,
            # an old format control, tag characters
            (["--list", "--start=01.01.2026\u200b"], date.format("01.01.2026\\u200B")),
            (["--list", "--start=a\u200db\u2060c\ufeffd\u00ade\u206af"],
             date.format("a\\u200Db\\u2060c\\uFEFFd\\u00ADe\\u206Af")),
            (["--list", "--start=a\U000e0041\U000e007f"],
             date.format("a\\U000E0041\\U000E007F")),
            (["--list", "--count=" + "9" * 1000], count.format("9" * 60 + "…")),
            (["--list", "--" + "q" * 200], p + 'unbekannte Option "--' + "q" * 58 + '…"'),
            (["--list", "\udce4" + "x" * 100], p + 'überzähliges Argument "\\xE4' + "x" * 59 + '…"'),
        ]
        for args, message in cases:
            with self.subTest(args=[a[:70] for a in args]):
                r = run(*args, cwd=self.dir)
                self.assertEqual(r.returncode, 2)
                self.assertEqual(r.stdout, b"")
                self.assertEqual(r.stderr.decode("utf-8"), message + "\n")

    def test_unknown_options_alone_start_the_window(self):
        """The toolkit passes over what it does not know, so without an option of the command
        line the window starts (here without a display, so it cannot); with one, anything
        unknown is an error of the command line."""
        for args in (["--bogus"], ["-x"], ["--bogus=1"], ["export.ics"], ["--"]):
            with self.subTest(args=args):
                r = run(*args, cwd=self.dir)
                self.assertEqual(r.returncode, 1)
                self.assertIn(b"cannot open display", r.stderr)
        for args in (["--bogus", "--list"], ["--count=5", "-x"], ["--list", "--", "--bogus"]):
            with self.subTest(args=args):
                r = run(*args, cwd=self.dir)
                self.assertEqual(r.returncode, 2)
                self.assertRegex(r.stderr.decode(), r'\Aturnolia: unbekannte Option "-[-a-z]+"\n\Z')

    def test_failed_output(self):
        # Root may write anywhere: the run that must be refused goes as nobody. A user is
        # refused by the modes alone: the directory and the file are writable by no one.
        binary = shutil.copy(BINARY, self.path("turnolia"))
        nobody = dict(user=65534, group=65534, extra_groups=[]) if os.geteuid() == 0 else {}
        old = b"BEGIN:VCALENDAR\nold\n"
        locked = self.path("locked")
        os.mkdir(locked)
        with open(os.path.join(locked, "alt.ics"), "wb") as f:
            f.write(old)
        os.chmod(os.path.join(locked, "alt.ics"), 0o444)
        os.chmod(locked, 0o555)
        cases = [
            (["--ics=alt.ics"], locked, nobody,
             'turnolia: Unable to create file "alt.ics": Permission denied'),
            (["--ics=neu.ics"], locked, nobody,
             'turnolia: Unable to create file "neu.ics": Permission denied'),
            (["--ics=fehlt/neu.ics"], self.dir, {},
             'turnolia: Unable to create file "fehlt/neu.ics": No such file or directory'),
            # the name shown as values are: bytes that are not UTF-8 escaped, cut after 60
            (["--ics=fehlt/\udcffneu.ics"], self.dir, {},
             'turnolia: Unable to create file "fehlt/\\xFFneu.ics": No such file or directory'),
            (["--ics=" + "n" * 300], self.dir, {},
             'turnolia: Unable to create file "' + "n" * 60 + '…": File name too long'),
            # a name that ends in a directory, named so
            (["--ics=" + self.dir + "/"], self.dir, {},
             'turnolia: Unable to create file "' + self.dir + '/": Is a directory'),
            (["--ics=/"], self.dir, {}, 'turnolia: Unable to create file "/": Is a directory'),
            (["--ics=."], self.dir, {}, 'turnolia: Unable to create file ".": Is a directory'),
            # a file the system will not replace, named with its cause
            (["--ics=/proc/version"], self.dir, {},
             'turnolia: Unable to create file "/proc/version": '
             + ("Operation not supported" if os.geteuid() == 0 else "Permission denied")),
            (["--ics=/proc/version"], self.dir, nobody,
             'turnolia: Unable to create file "/proc/version": Permission denied'),
            # the file fails first: the list is not printed either
            (["--list", "--ics=alt.ics"], locked, nobody,
             'turnolia: Unable to create file "alt.ics": Permission denied'),
        ]
        for args, cwd, user, message in cases:
            with self.subTest(args=args):
                r = run(*args, "--count=100", cwd=cwd, binary=binary, **user)
                self.assertEqual(r.returncode, 1)
                self.assertEqual(r.stderr.decode(), message + "\n")
                self.assertEqual(r.stdout, b"")
                self.assertEqual(sorted(os.listdir(locked)), ["alt.ics"])
                with open(os.path.join(locked, "alt.ics"), "rb") as f:
                    self.assertEqual(f.read(), old)
        # A reader that has gone: status 1 and one line, not the end by SIGPIPE.
        for args in (["--list"], ["--ics=-"], ["--help"], ["--version"]):
            with self.subTest(args=args, stdout="a pipe without a reader"):
                reading, writing = os.pipe()
                os.close(reading)
                try:
                    r = subprocess.run([BINARY, *args, *(["--count=100"] if args[0][2] in "li" else [])],
                                       cwd=self.dir, env=environment(), stdout=writing,
                                       stderr=subprocess.PIPE, timeout=60)
                finally:
                    os.close(writing)
                self.assertEqual(r.returncode, 1)
                self.assertEqual(r.stderr.decode(), "turnolia: Standardausgabe: Broken pipe\n")
        with open("/dev/full", "wb") as full:
            for args in (["--list"], ["--ics=-"], ["--help"], ["--help-all"], ["--version"]):
                with self.subTest(args=args, stdout="/dev/full"):
                    r = subprocess.run([BINARY, *args], cwd=self.dir, env=environment(),
                                       stdout=full, stderr=subprocess.PIPE, timeout=60)
                    self.assertEqual(r.returncode, 1)
                    self.assertEqual(r.stderr.decode(),
                                     "turnolia: Standardausgabe: No space left on device\n")


class HelpAndVersion(Scratch):
    def test_help_and_version(self):
        own = ["--start=DATUM", "--every=N", "--days", "--weeks", "--count=N", "--list",
               "--ics=DATEI", "--title=TEXT", "--description=TEXT", "--category=TEXT",
               "--numbered", "--mark-last", "--version"]
        cases = [
            (["--help"], own + ["--help-gtk", "--help-all", "--display=DISPLAY", "Beispiele:"],
             ["--class="]),
            (["-h"], own, ["--class="]),
            (["--help-gtk"], ["--class=CLASS", "--name=NAME", "--display=DISPLAY", "--sync"],
             ["--ics=DATEI"]),
            (["--help-all"], own + ["--class=CLASS", "--sync"], []),
            # the toolkit's options are the window's, not ours
            (["--display=:99", "--help"], own, ["--class="]),
        ]
        for args, present, absent in cases:
            with self.subTest(args=args):
                text = self.ok(*args).decode("utf-8")
                for word in present:
                    self.assertIn(word, text)
                for word in absent:
                    self.assertNotIn(word, text)
        # The GNU programs' lines, with the holder and year of the package's copyright file.
        with open(os.path.join(HERE, "..", "..", "data", "copyright"), encoding="utf-8") as f:
            holder = re.search(r"^Copyright: (\d.*?)(?: <[^>]*>)?$", f.read(), re.M).group(1)
        version = re.escape("Copyright (C) " + holder + "\n"
                            "Lizenz GPLv3+: GNU GPL Version 3 oder neuer"
                            " <https://gnu.org/licenses/gpl.html>.\n"
                            "Dies ist freie Software: Sie können sie verändern und weitergeben.\n"
                            "Es gibt KEINE GARANTIE, soweit gesetzlich zulässig.\n")
        for args in (["--version"], ["--version", "--sync"]):
            with self.subTest(args=args):
                self.assertRegex(self.ok(*args).decode(),
                                 r"\Aturnolia \d+\.\d+\.\d+\n" + version + r"\Z")
        self.assertEqual(os.listdir(self.dir), [])

    def test_help_and_version_with_anything_wrong(self):
        """They stand alone: anything else of the command line is an error, not passed over."""
        p = "turnolia: "
        alone = " steht allein: keine weiteren Optionen des Programms angeben"
        cases = [
            (["--version", "--bogus"], p + 'unbekannte Option "--bogus"'),
            (["--help", "extra"], p + 'überzähliges Argument "extra"'),
            (["-h", "extra"], p + 'überzähliges Argument "extra"'),
            (["--help-gtk", "-x"], p + 'unbekannte Option "-x"'),
            (["--version", "--count=0"], p + "--version" + alone),
            (["--version", "--list"], p + "--version" + alone),
            (["--list", "--count=0", "--help"], p + "--help" + alone),
            (["-h", "--ics=x.ics"], p + "--help" + alone),
            (["--help-all", "--weeks"], p + "--help-all" + alone),
            (["--help", "--version"], p + "--help" + alone),
            (["--version", "--help-gtk"], p + "--help-gtk" + alone),
            (["--version", "--count"], p + "Missing argument for --count"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                r = run(*args, cwd=self.dir)
                self.assertEqual((r.returncode, r.stdout), (2, b""))
                self.assertEqual(r.stderr.decode(), message + "\n")
        self.assertEqual(os.listdir(self.dir), [])


def toolkit_options():
    """The toolkit's options as --help-gtk lists them: (name, takes a value)."""
    text = run("--help-gtk").stdout.decode()
    return re.findall(r"^\s+(--[a-z-]+)(=\S+)?\s", text, re.M)


class ToolkitAndSession(Scratch):
    def test_toolkit_options_are_skipped_with_their_values(self):
        options = toolkit_options()
        self.assertGreaterEqual(len(options), 5)
        for name, value in options:
            for args in ([name + "=x"], [name, "x"]) if value else ([name],):
                with self.subTest(args=args):
                    self.assertEqual(self.ok("--list", "--start=16.08.2026", "--count=1", *args),
                                     b"16.08.2026\n")
        # An option of ours as the value of a toolkit option is that value: the window's case.
        r = run("--class", "--list", cwd=self.dir)
        self.assertNotEqual(r.returncode, 0)
        self.assertEqual(r.stdout, b"")
        self.assertIn(b"cannot open display", r.stderr)

    def test_no_toolkit_no_display_no_bus(self):
        # An X server on TCP and a session bus that only count who connects to them, and the
        # toolkit's modules, among them one that marks a file when the toolkit initialises.
        x = None
        for n in range(150, 400):
            try:
                x = socket.create_server(("127.0.0.1", 6000 + n))
                break
            except OSError:
                continue
        self.assertIsNotNone(x, "no free X display port")
        bus = socket.socket(socket.AF_UNIX)
        bus.bind(self.path("bus"))
        bus.listen()
        for s in (x, bus):
            s.setblocking(False)
        mark = self.path("mark")
        env = environment(DISPLAY=f"127.0.0.1:{n}", GTK_MODULES="gail:atk-bridge:" + PROBE,
                          DBUS_SESSION_BUS_ADDRESS="unix:path=" + self.path("bus"),
                          TURNOLIA_PROBE_FILE=mark)
        env.pop("NO_AT_BRIDGE", None)

        def connections():
            seen = 0
            for s in (x, bus):
                while True:
                    try:
                        s.accept()[0].close()
                        seen += 1
                    except BlockingIOError:
                        break
            return seen

        try:
            for args in (["--list"], ["--ics=-", "--count=100"], ["--ics=f.ics"], ["--help-gtk"],
                         ["--list", "--gtk-module=" + PROBE]):
                with self.subTest(args=args):
                    r = run(*args, cwd=self.dir, env=env)
                    self.assertEqual((r.returncode, r.stderr), (0, b""))
                    self.assertEqual(connections(), 0)
                    self.assertFalse(os.path.exists(mark), "the toolkit was initialised")
            # The control: the window initialises the toolkit and connects to that display.
            p = subprocess.Popen([BINARY], cwd=self.dir, env=env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + 20
            seen = 0
            while not seen and time.monotonic() < deadline:
                time.sleep(0.02)
                seen = connections()
            p.kill()
            p.wait()
            self.assertGreater(seen, 0, "the check sees no connection at all")
            self.assertTrue(os.path.exists(mark), "the check sees no initialisation at all")
        finally:
            x.close()
            bus.close()


if __name__ == "__main__":
    BINARY = os.path.abspath(sys.argv.pop(1))
    PROBE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
