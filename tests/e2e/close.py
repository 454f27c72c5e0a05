#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Every way out of the program: the OK button, the window manager's close, and no display.

An orderly end is exit status 0, at once, without a question and without writing a file.

    close.py path/to/turnolia        (run under tests/xrun --wm)
"""
import os
import sys
import unittest

sys.dont_write_bytecode = True
import turnolia_e2e as e2e  # noqa: E402

BINARY = None


class Close(unittest.TestCase):
    def test_ok_and_window_manager_close(self):
        self.assertTrue(e2e.wm_running(), "this test needs a window manager (tests/xrun --wm)")

        def ok_by_tab(app):      # back from the interval field: count, [Export], OK; Space
            export_enabled = getattr(app, "series_shown", False)
            app.key("shift+Tab", "shift+Tab", *(["shift+Tab"] if export_enabled else []), "space")

        def ok_by_access_key(app):
            app.key("alt+o")

        def wm_close(app):       # what the title bar's close button sends
            e2e.run("wmctrl", "-i", "-c", hex(app.wid))

        def alt_f4(app):         # the window manager's close key
            app.key("alt+F4")

        def series_first(app):   # a series on screen changes nothing about the way out
            app.type("3")
            app.key("alt+s")
            app.series_shown = True

        def in_count_field(app):  # the field's exit event must not fire into a window torn down
            app.key("shift+Tab")
            app.type("50")

        for how in (ok_by_tab, ok_by_access_key, wm_close, alt_f4):
            for before in (None, series_first, in_count_field):
                if how is ok_by_tab and before is in_count_field:
                    continue  # Tab leaves the field before OK is pressed
                with self.subTest(how=how.__name__, before=before and before.__name__):
                    with e2e.Turnolia(BINARY) as app:
                        app.up()
                        if before:
                            before(app)
                        app.assert_prompt_exit(lambda: how(app))
                        self.assertEqual(app.files_written(), [], "ending must write nothing")

    def test_toolkit_options_and_other_arguments_reach_the_window(self):
        # Only the command line's own options change the mode: the toolkit's, with their values
        # as separate arguments, still reach it, and anything else is ignored as ever.
        env_unset = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        args = ["--display", os.environ["DISPLAY"], "--class", "Probe", "--name", "probe",
                "--sync", "--unbekannt", "irgendwas"]
        with e2e.Turnolia(BINARY, args=args, env=env_unset) as app:
            app.up()
            wm_class = e2e.run("xprop", "-id", str(app.wid), "WM_CLASS").stdout.decode()
            self.assertIn('"probe", "Probe"', wm_class)
            app.assert_prompt_exit(lambda: app.key("alt+o"))
            self.assertEqual(app.files_written(), [])

    def test_no_display(self):
        # The toolkit's own message and a plain failure status: no signal, no core file.
        env_unset = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        nowhere = e2e.unused_display()
        cases = [
            ("DISPLAY unset", env_unset, []),
            ("DISPLAY unreachable", dict(os.environ, DISPLAY=nowhere), []),
            # The toolkit takes its standard options from the command line.
            ("--display unreachable", dict(os.environ), ["--display=" + nowhere]),
        ]
        for name, env, args in cases:
            with self.subTest(name):
                with e2e.Turnolia(BINARY, args=args, env=env) as app:
                    rc = app.wait_exit()
                    err = app.stderr()
                    self.assertGreater(rc, 0, f"status {rc}; stderr: {err}")
                    self.assertNotIn(rc, (128 + 6, 128 + 11), "reported a crash")
                    self.assertIn("cannot open display", err)
                    self.assertEqual(app.files_written(), [], "no core file, nothing written")


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main(verbosity=2)
