#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The fit cache is only a hint: whatever lies under its name (a pipe, a link to /dev/zero, a
1 GB file, heights of 1 or 3 px with a valid checksum), the real binary's window comes up within
two seconds and, once the program was idle, looks exactly as after a start without any cache.

    tests/xrun --wm -- python3 planted_cache.py path/to/turnolia
"""
import os
import shutil
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True
import turnolia_e2e as e2e  # noqa: E402

BINARY = None
UP_WITHIN = 2.0 * float(os.environ.get("TURNOLIA_E2E_SLOWDOWN", "1"))


def fnv1a(data):
    h = 14695981039346656037
    for b in data:
        h = ((h ^ b) * 1099511628211) % (1 << 64)
    return f"{h:016x}"


def with_heights(text, px_of):
    """The cache file's text with every height replaced, and its checksum made right again."""
    body = text[:text.rindex("sum ")]
    lines = body.split("\n")
    out = lines[:2]  # the format line and the environment
    for line in lines[2:]:
        if "\t" in line:
            key, px = line.rsplit("\t", 1)
            line = f"{key}\t{px if key.endswith(' spacing') else px_of(int(px))}"
        out.append(line)
    body = "\n".join(out)
    return body + "sum " + fnv1a(body.encode()) + "\n"


def heights(text):
    """The cache file's entries: key -> height."""
    body = text[:text.rindex("sum ")]
    return {k: int(v) for k, v in (l.rsplit("\t", 1) for l in body.split("\n")[2:] if "\t" in l)}


class PlantedCache(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="turnolia-cache-")
        self.addCleanup(shutil.rmtree, self.home, True)
        rc = os.path.join(self.home, "gtkrc")
        with open(rc, "w") as f:
            f.write("gtk-cursor-blink = 0\n")
        self.env = dict(os.environ, XDG_CACHE_HOME=self.home, GTK2_RC_FILES=rc)
        self.path = os.path.join(self.home, "turnolia", "fit-heights")

    def shot(self, name):
        """A start: the window within UP_WITHIN seconds; its picture once the loop was idle."""
        app = e2e.Turnolia(BINARY, env=self.env)
        try:
            t0 = time.monotonic()
            app.up()
            took = time.monotonic() - t0
            self.assertLess(took, UP_WITHIN, f"{name}: the window took {took:.2f} s")
            time.sleep(1.0)
            with open(app.screenshot(name.replace("/", "_")), "rb") as f:
                picture = f.read()
            app.key("alt+o")  # OK: an orderly end, which writes the cache
            app.wait_exit()
            self.assertEqual(app.stderr(), "")
            return picture
        finally:
            app.close()

    def same_picture(self, a, b):
        pa, pb = (os.path.join(self.home, n) for n in ("a.png", "b.png"))
        for p, data in ((pa, a), (pb, b)):
            with open(p, "wb") as f:
                f.write(data)
        r = e2e.run("compare", "-metric", "AE", pa, pb, "null:", check=False)
        return r.stderr.decode().strip()

    def test_window_looks_as_without_a_cache_whatever_is_planted(self):
        self.shot("first")  # fontconfig's own cache settles under the same directory
        shutil.rmtree(os.path.join(self.home, "turnolia"))
        reference = self.shot("no cache")
        with open(self.path) as f:
            good = f.read()

        def sparse(p):
            with open(p, "wb") as f:
                f.truncate(1 << 30)

        plants = {
            "a pipe": lambda p: os.mkfifo(p, 0o600),
            "a link to /dev/zero": lambda p: os.symlink("/dev/zero", p),
            "a sparse file of 1 GB": sparse,
            "heights of 1 px": lambda p: open(p, "w").write(with_heights(good, lambda px: 1)),
            "heights of 3 px": lambda p: open(p, "w").write(with_heights(good, lambda px: 3)),
            "one pixel less than fits": lambda p: open(p, "w").write(
                with_heights(good, lambda px: max(1, px - 1))),
        }
        for name, plant in plants.items():
            with self.subTest(planted=name):
                os.remove(self.path)
                plant(self.path)
                self.assertEqual(self.same_picture(reference, self.shot(name)), "0")
                # The planted file was read in this environment, then replaced by one whose every
                # height is the measured one (an entry the run could not check is left out).
                with open(self.path) as f:
                    rewritten = f.read()
                self.assertEqual(rewritten.split("\n")[1], good.split("\n")[1])
                entries, measured = heights(rewritten), heights(good)
                self.assertTrue(entries)
                for key, px in entries.items():
                    self.assertEqual(px, measured.get(key), key)


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main()
