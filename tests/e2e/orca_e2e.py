# SPDX-License-Identifier: GPL-3.0-or-later
"""The screen reader itself, headless: Orca with speech-dispatcher and espeak-ng, sound to ALSA's
null device, every utterance read back from Orca's debug file.

Runs inside a private session bus (dbus-run-session) on a private X screen (tests/xrun --wm), as
root or not, with no sound card; under tests/e2e/own-user, so that it never sees the user's own
screen reader. Settings, caches and sockets live in a fresh directory, so
nothing of the user's (or of an earlier run) is read and nothing is left behind:

    with Orca() as orca:
        app = e2e.Turnolia(binary, env=accessibility_env()).up()
        at = orca.mark()
        app.key("alt+s")
        orca.wait_spoken(lambda u: "Termine" in u, after=at, what="the series")
"""
import codecs
import os
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import tty

import turnolia_e2e as e2e

# Orca's start (Python, GTK 3, the speech server) takes a few seconds; under load far more.
START_TIMEOUT = float(os.environ.get("TURNOLIA_ORCA_START_TIMEOUT", "120"))
# From an event in the program to its utterance in the log: a second or two when idle, but with
# every core busy 20 s were seen to pass.
SPEAK_TIMEOUT = float(os.environ.get("TURNOLIA_ORCA_TIMEOUT", "60"))
# How long Orca must have said nothing new for its speech on an event to count as complete.
QUIET = 2.0

# "SPEECH OUTPUT: 'text'" then a voice or the voice's settings ("{...}") or the line's end.
UTTERANCE = re.compile(r"SPEECH OUTPUT: '(.*?)'(?=[ \t]*(?:voice=|\{|$))", re.M | re.S)

SPEECHD_CONF = """\
AudioOutputMethod "alsa"
AudioALSADevice "null"
DefaultModule espeak-ng
DefaultLanguage "{voice}"
LogLevel 3
"""

# Orca's own language: its locale (its own words, such as what it says when it starts) and the
# voice's language.
LANGUAGES = {
    "en": {"LANG": "C.UTF-8", "voice": "en", "on": "Screen reader on"},
    "de": {"LANG": "de_DE.UTF-8", "LANGUAGE": "de", "voice": "de", "on": "Bildschirmleser an"},
}


class Orca:
    def __init__(self, language="en"):
        self.language = LANGUAGES[language]
        self.dir = tempfile.mkdtemp(prefix="turnolia-orca-")
        self.procs = []
        self.pty = None         # the terminal Orca writes its debug output to: both ends
        self.reader = None
        self.text = ""          # Orca's debug output so far
        self.parsed = 0         # how far utterances were taken from it
        self.said = []
        self.lock = threading.Lock()
        env = dict(os.environ)
        # Orca is a GTK 3 program: the modules for the program under test are not its own.
        env.pop("GTK_MODULES", None)
        env.pop("NO_AT_BRIDGE", None)
        # Orca's own words ("Screen reader on") in the language asked for (English unless told),
        # whatever the machine's; the program's texts are its own.
        for var in ("LANGUAGE", "LC_ALL", "LC_MESSAGES"):
            env.pop(var, None)
        env.update({k: v for k, v in self.language.items() if k in ("LANG", "LANGUAGE")})
        for var, sub in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"),
                         ("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache"),
                         ("XDG_RUNTIME_DIR", "run")):
            env[var] = os.path.join(self.dir, sub)
            os.makedirs(env[var], mode=0o700)
        os.makedirs(os.path.join(env["XDG_CONFIG_HOME"], "speech-dispatcher"))
        with open(os.path.join(env["XDG_CONFIG_HOME"], "speech-dispatcher", "speechd.conf"),
                  "w") as f:
            f.write(SPEECHD_CONF.format(voice=self.language["voice"]))
        self.env = env

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def _spawn(self, name, *cmd):
        out = open(os.path.join(self.dir, name + ".out"), "wb")
        p = subprocess.Popen(cmd, env=self.env, stdin=subprocess.DEVNULL, stdout=out,
                             stderr=subprocess.STDOUT, start_new_session=True)
        out.close()
        self.procs.append((name, p))
        return p

    def _output(self, name):
        try:
            with open(os.path.join(self.dir, name + ".out"), "rb") as f:
                return f.read().decode(errors="replace")[-3000:]
        except OSError:
            return ""

    def start(self):
        # The speech server first, in the foreground and ours to end; Orca finds its socket.
        sock = os.path.join(self.env["XDG_RUNTIME_DIR"], "speech-dispatcher", "speechd.sock")
        spd = self._spawn("speech-dispatcher", "speech-dispatcher", "--run-single",
                          "--timeout", "0")

        def server_up():
            if spd.poll() is not None:
                raise AssertionError(f"speech-dispatcher ended with status {spd.returncode}:\n"
                                     + self._output("speech-dispatcher"))
            return os.path.exists(sock)
        e2e.wait_for(server_up, START_TIMEOUT, "speech-dispatcher's socket", interval=0.1)

        # Orca writes its debug file through a buffer, flushed by the kilobyte: an utterance
        # could wait there for the next ones. A terminal as the file makes it write each line at
        # once (Python buffers a terminal by line); this side copies it into the log.
        master, slave = os.openpty()
        tty.setraw(slave)  # no line-end translation
        self.pty = (master, slave)  # this side keeps the writing end open until the end
        self.reader = threading.Thread(target=self._read, args=(master,), daemon=True)
        self.reader.start()
        # Orca refuses to start beside another of the same user, and --replace ends every
        # other: only where this run has its user id to itself (tests/e2e/own-user) is
        # replacing one left over from an earlier run of the same id harmless.
        replace = ["--replace"] if os.environ.get("TURNOLIA_OWN_UID") == "1" else []
        orca = self._spawn("orca", "orca", *replace, "--user-prefs",
                           os.path.join(self.dir, "prefs"), "--debug-file", os.ttyname(slave))

        def orca_up():
            if orca.poll() is not None:
                raise AssertionError(f"orca ended with status {orca.returncode}:\n"
                                     + self._output("orca"))
            # Orca 48 says it is on before it listens to the programs (Orca 43 after): a focus
            # before its scripts are active goes unheard. Both log that activation.
            return (any(self.language["on"] in u for u in self.utterances())
                    and "SCRIPT MANAGER: Activated" in self._text())
        e2e.wait_for(orca_up, START_TIMEOUT, "Orca to say it is on and listen", interval=0.1)

    def close(self):
        # Orca first (it says goodbye to the speech server), each by its own process group.
        for name, p in reversed(self.procs):
            if p.poll() is None:
                os.killpg(p.pid, signal.SIGTERM)
                try:
                    p.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    os.killpg(p.pid, signal.SIGKILL)
                    p.wait()
        self.procs = []
        if self.pty is not None:
            os.close(self.pty[1])  # the last writer: the reader takes the rest, then ends
            if self.reader:
                self.reader.join(timeout=5)
            os.close(self.pty[0])
            self.pty = None
        self.reader = None
        keep = os.environ.get("TURNOLIA_ORCA_KEEP_LOG")
        if keep:
            with open(keep, "a") as f:  # each screen reader's of the run
                f.write(self._text())
        shutil.rmtree(self.dir, ignore_errors=True)

    def _read(self, fd):
        decoder = codecs.getincrementaldecoder("utf-8")(errors="replace")
        while True:
            try:
                data = os.read(fd, 65536)
            except OSError:  # EIO: nobody has the terminal open any more
                return
            if not data:
                return
            with self.lock:
                self.text += decoder.decode(data)

    # what was said

    def _text(self):
        with self.lock:
            return self.text

    def utterances(self):
        """Everything spoken so far, in order."""
        with self.lock:
            # Whole lines only; an utterance of several lines is taken once it is complete.
            end = self.text.rfind("\n") + 1
            last = self.parsed
            for m in UTTERANCE.finditer(self.text, self.parsed, end):
                self.said.append(m.group(1))
                last = m.end()
            pending = self.text.find("SPEECH OUTPUT: ", last, end)
            self.parsed = end if pending < 0 else pending
            return list(self.said)

    def mark(self):
        """A point in the speech: what is spoken later comes after it."""
        return len(self.utterances())

    def spoken_since(self, mark):
        return self.utterances()[mark:]

    def settled(self, after=0, timeout=SPEAK_TIMEOUT):
        """What was spoken after the mark, once Orca has said nothing new for QUIET seconds (or
        timeout has passed)."""
        deadline = time.monotonic() + timeout
        said, since = self.spoken_since(after), time.monotonic()
        while time.monotonic() < deadline:
            time.sleep(0.1)
            now = self.spoken_since(after)
            if now != said:
                said, since = now, time.monotonic()
            elif time.monotonic() - since >= QUIET:
                break
        return said

    def wait_spoken(self, match, after=0, timeout=SPEAK_TIMEOUT, what="an utterance"):
        """Waits until an utterance after the mark satisfies match (a function of the text, or a
        text it must contain); returns it. The failure names what was spoken instead."""
        test = match if callable(match) else (lambda u: match in u)
        deadline = time.monotonic() + timeout
        while True:
            for u in self.spoken_since(after):
                if test(u):
                    return u
            if time.monotonic() > deadline:
                raise AssertionError(f"Orca did not speak {what} within {timeout:.0f} s; "
                                     f"it said: {self.spoken_since(after)!r}")
            time.sleep(0.05)
