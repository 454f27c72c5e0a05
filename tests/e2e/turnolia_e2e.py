# SPDX-License-Identifier: GPL-3.0-or-later
"""Drives the real turnolia binary from outside, the way a user does.

Keys go in through the X server (xdotool, XTEST), so GTK sees the same events as from a keyboard;
the clipboard is read back by another process (xclip), as a paste into another program would.
Everything waits for a condition with a deadline; the only fixed pauses are where a test must show
that something does NOT happen.
"""
import datetime
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# How long a key press may take to show its effect (the ASan build is slow; under valgrind
# set TURNOLIA_E2E_TIMEOUT higher).
EFFECT_TIMEOUT = float(os.environ.get("TURNOLIA_E2E_TIMEOUT", "10"))
# "At once" for the end of the process: an exit that waits for anything (say, for a clipboard
# manager that is not there) takes longer. Sanitizer builds spend their own time at exit, so
# their test runs set TURNOLIA_E2E_SLOWDOWN.
PROMPT_EXIT = 1.0 * float(os.environ.get("TURNOLIA_E2E_SLOWDOWN", "1"))
# How long to wait before concluding that a key press did nothing.
NOTHING_HAPPENS = 0.7


def run(*cmd, timeout=10, check=True, input=None):
    return subprocess.run(cmd, input=input, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=timeout, check=check)


def wait_for(cond, timeout=EFFECT_TIMEOUT, what="condition", interval=0.02):
    """Polls cond() until it returns something truthy; returns that, or fails after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = cond()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout:.1f} s waiting for {what}")
        time.sleep(interval)


def unused_display():
    """A display name that no X server answers: no socket or lock of its number exists, in the
    file system or in the abstract namespace, so it is no one's display just now."""
    with open("/proc/net/unix") as f:
        sockets = f.read()
    for n in range(999, 65535):
        if (not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock")
                and f"/tmp/.X11-unix/X{n}\n" not in sockets):
            return f":{n}"
    raise AssertionError("no unused display number")


def date_text(d):
    # Fixed full stops and zero-filled fields, whatever the locale says.
    return f"{d.day:02d}.{d.month:02d}.{d.year:04d}"


def series(start, step_days, count):
    """The list text the window must show for a series: one date a line, LF after every line."""
    return b"".join(date_text(start + datetime.timedelta(days=k * step_days)).encode() + b"\n"
                    for k in range(count))


def wm_running():
    r = run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False)
    return b"window id" in r.stdout


# --- the clipboard, as another program sees it ------------------------------------------------

def read_selection(selection="clipboard", target=None):
    """The bytes a paste from `selection` yields (as `target`, else xclip's UTF8_STRING), or None
    when nobody offers text there."""
    r = run("xclip", "-o", "-selection", selection, *(("-t", target) if target else ()),
            check=False, timeout=5)
    return r.stdout if r.returncode == 0 else None


class SelectionOwner:
    """Puts a marker text on a selection, so that a later read shows whether the app replaced it.

    xclip stays in the foreground (-quiet) and is ended by close(); it exits by itself as soon as
    another client takes the selection over.
    """

    def __init__(self, data, selection="clipboard"):
        self.proc = subprocess.Popen(["xclip", "-i", "-quiet", "-selection", selection],
                                     stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, start_new_session=True)
        self.proc.stdin.write(data)
        self.proc.stdin.close()
        wait_for(lambda: read_selection(selection) == data, what=f"marker on {selection}")

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


# --- the program ----------------------------------------------------------------------------

class Turnolia:
    """One run of the binary in a fresh, empty working directory.

    Use as a context manager: whatever happens in the test, the process is gone afterwards.
    """

    TITLE = "^Turnolia$"

    def __init__(self, binary, args=(), env=None):
        self.binary = os.path.abspath(binary)
        self.args = list(args)
        self.env = env
        self.cwd = tempfile.mkdtemp(prefix="turnolia-e2e-")     # the program's, left empty
        self.scratch = tempfile.mkdtemp(prefix="turnolia-e2e-")  # output and screenshots
        self.proc = None
        self.wid = None
        self.markers = []
        self.dates_seen = []

    # life cycle

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def start(self):
        self.dates_seen.append(datetime.date.today())
        self._out = open(os.path.join(self.scratch, "stdout"), "wb")
        self._err = open(os.path.join(self.scratch, "stderr"), "wb")
        env = dict(os.environ if self.env is None else self.env)
        # An export lists its file among the desktop's recent files: this run's own list, not
        # the list of whoever runs the tests.
        env.setdefault("XDG_DATA_HOME", os.path.join(self.scratch, "data"))
        # In the ASan build the exit status also reports leaks; fontconfig's cache is no leak
        # of ours (tests/lsan.supp, as for every test of that build).
        env.setdefault("LSAN_OPTIONS", "suppressions=" + os.path.join(HERE, "..", "lsan.supp")
                       + ":print_suppressions=0")
        self.proc = subprocess.Popen([self.binary] + self.args, cwd=self.cwd, env=env,
                                     stdin=subprocess.DEVNULL, stdout=self._out, stderr=self._err,
                                     start_new_session=True)

    def close(self):
        for m in self.markers:
            m.close()
        self.markers = []
        if self.proc is not None and self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()
        for f in (getattr(self, "_out", None), getattr(self, "_err", None)):
            if f:
                f.close()
        shutil.rmtree(self.cwd, ignore_errors=True)
        shutil.rmtree(self.scratch, ignore_errors=True)

    def alive(self):
        return self.proc.poll() is None

    def wait_exit(self, timeout=EFFECT_TIMEOUT):
        """Waits for the process to end; returns its exit status (negative: killed by a signal)."""
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"turnolia still running {timeout:.1f} s later") from None

    def assert_prompt_exit(self, action):
        """action() must end the program with status 0 at once (timed from the last key)."""
        action()
        t0 = time.monotonic()
        rc = self.wait_exit()
        took = time.monotonic() - t0
        if rc != 0:
            raise AssertionError(f"exit status {rc}\n{self.stderr()}")
        if took >= PROMPT_EXIT:
            raise AssertionError(f"took {took:.2f} s to end (bound {PROMPT_EXIT:.1f} s)")

    def stderr(self):
        self._err.flush()
        with open(os.path.join(self.scratch, "stderr"), "rb") as f:
            return f.read().decode(errors="replace")

    def files_written(self):
        return sorted(os.listdir(self.cwd))

    # the window

    def find_window(self, timeout=EFFECT_TIMEOUT):
        def found():
            if not self.alive():
                raise AssertionError(f"turnolia ended early with status {self.proc.returncode}:\n"
                                     + self.stderr())
            # This run's window only, should an earlier run's still be on the screen.
            r = run("xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.proc.pid),
                    "--name", self.TITLE, check=False)
            ids = r.stdout.split()
            return int(ids[0]) if ids else None
        self.wid = wait_for(found, timeout, "the main window")
        return self.wid

    def focus(self):
        """Gives the main window the keyboard focus: through the window manager when one runs."""
        if self.wid is None:
            self.find_window()
        if wm_running():
            # openbox can still be setting up right after it took the screen; try again then.
            wait_for(lambda: run("xdotool", "windowactivate", "--sync", str(self.wid),
                                 check=False, timeout=5).returncode == 0,
                     what="the window manager to activate the window")
        else:
            run("xdotool", "windowfocus", "--sync", str(self.wid))

    def up(self):
        """Starts the program and waits until its window is shown and has the focus."""
        if self.proc is None:
            self.start()
        self.find_window()
        self.focus()
        return self

    # input

    def key(self, *keys):
        """Presses keys (xdotool names: Tab, shift+Tab, space, Return, alt+s ...) in the window."""
        if not self.alive():
            raise AssertionError("turnolia is no longer running")
        run("xdotool", "key", "--delay", "30", *keys)

    def type(self, text):
        if not self.alive():
            raise AssertionError("turnolia is no longer running")
        run("xdotool", "type", "--delay", "30", text)

    def settle(self):
        """A key that must do nothing leaves nothing to wait for: give it a moment to do harm."""
        time.sleep(NOTHING_HAPPENS)

    # the clipboard

    def mark(self, selection="clipboard", data=b"<marker>"):
        """Puts a marker on a selection; it is gone again when this run closes."""
        self.markers.append(SelectionOwner(data, selection))
        return data

    def paste_after(self, action, timeout=EFFECT_TIMEOUT):
        """Runs action() with a marker on the clipboard and returns what a paste then yields,
        once the program has replaced the marker."""
        marker = self.mark(data=b"<marker %d>" % len(self.markers))
        action()

        def replaced():
            text = read_selection()
            return None if text in (None, marker) else text
        return wait_for(replaced, timeout, "the program to take the clipboard")

    # expected texts

    def series(self, step_days, count):
        """The list for a series from today; `today` is the day the run started."""
        return series(self.dates_seen[0], step_days, count)

    def assert_series(self, got, step_days, count, what="clipboard"):
        """got must be the list of a series from today (the day the run started, or the day now
        when the run spans midnight)."""
        for d in dict.fromkeys([self.dates_seen[0], datetime.date.today()]):
            if got == series(d, step_days, count):
                return
        assert_list_bytes(got, self.series(step_days, count), what)

    # pictures

    def screenshot(self, name=None):
        """The window's contents as a PNG. Named shots are also kept in $TURNOLIA_E2E_SHOTS
        when that is set, for a look by eye."""
        path = os.path.join(self.scratch, f"{time.monotonic_ns()}.png")
        run("import", "-window", str(self.wid), path, timeout=20)
        keep = os.environ.get("TURNOLIA_E2E_SHOTS")
        if name and keep:
            os.makedirs(keep, exist_ok=True)
            shutil.copy(path, os.path.join(keep, name + ".png"))
        return path

    def pixels(self, x, y, w, h):
        """(r, g, b) of every pixel in a rectangle of the window, in window coordinates."""
        png = self.screenshot()
        r = run("convert", png, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8", "txt:-",
                timeout=20)
        out = []
        for line in r.stdout.decode().splitlines():
            m = re.match(r"\s*\d+,\d+:\s*\(\s*(\d+),\s*(\d+),\s*(\d+)", line)
            if m:
                out.append(tuple(int(v) for v in m.groups()))
        return out


def assert_list_bytes(got, expected, what="clipboard"):
    """Exact comparison, with a message that says what kind of difference it is."""
    if got == expected:
        return
    hints = []
    if got is None:
        hints.append("nothing offered")
    else:
        if b"\r" in got:
            hints.append("contains CR")
        if b"\0" in got:
            hints.append("contains NUL")
        if not got.endswith(b"\n"):
            hints.append("last line without LF")
        hints.append(f"{len(got)} bytes, want {len(expected)}")
    raise AssertionError(f"{what}: {', '.join(hints)}\n got: {got!r}\nwant: {expected!r}")
