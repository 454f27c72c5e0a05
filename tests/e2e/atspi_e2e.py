# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads a running turnolia as a screen reader does: through AT-SPI, from another process.

Needs Debian's python3 with pyatspi, a session bus (dbus-run-session) and the program started
with accessibility_env().
"""
import os
import warnings

warnings.simplefilter("ignore", DeprecationWarning)  # pyatspi's own use of older calls
import pyatspi  # noqa: E402

import turnolia_e2e as e2e  # noqa: E402


def accessibility_env(on=True):
    """The environment for a run with (or without) GTK's accessibility modules."""
    env = dict(os.environ)
    if on:
        env["GTK_MODULES"] = "gail:atk-bridge"
        env.pop("NO_AT_BRIDGE", None)
    else:
        env.pop("GTK_MODULES", None)
        env["NO_AT_BRIDGE"] = "1"
    return env


def walk(obj):
    """obj and everything below it."""
    yield obj
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def application(app):
    """The accessible application of this run of the program."""
    def found():
        for a in pyatspi.Registry.getDesktop(0):
            if a is not None and a.get_process_id() == app.proc.pid:
                return a
        return None
    return e2e.wait_for(found, what="turnolia on the accessibility bus")


def showing(obj):
    return obj.getState().contains(pyatspi.STATE_SHOWING)
