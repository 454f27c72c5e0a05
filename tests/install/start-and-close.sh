#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts a command that opens the Turnolia main window, waits for the window, presses Alt+O
# (the "OK" button) and returns the command's exit status. Runs inside tests/xrun. With
# --wm-class, the window's class (WM_CLASS, what docks match to a menu entry) must be CLASS; with
# --cwd, the working directory of the window's process DIR; with --exe, that process runs the
# program FILE; --wait gives the window more than 120 s to come (a command that builds first).
# The bounds are a loaded machine's: the sanitizer build's start took over 30 s there.
# The window's process may be another than COMMAND's (a launcher that starts it and returns):
# then it must end after Alt+O as well.
#   start-and-close.sh [--wm-class CLASS] [--cwd DIR] [--exe FILE] [--wait SECONDS] COMMAND [ARGS...]
set -uo pipefail
class= cwd= exe= wait=120
while [[ $# -gt 0 ]]; do
  case "$1" in
    --wm-class) class=$2; shift 2 ;;
    --cwd) cwd=$2; shift 2 ;;
    --exe) exe=$2; shift 2 ;;
    --wait) wait=$2; shift 2 ;;
    *) break ;;
  esac
done
"$@" &
pid=$!
wid=$(timeout "$wait" xdotool search --sync --onlyvisible --name '^Turnolia$' 2>/dev/null | head -n1)
if [[ -z $wid ]]; then
  echo "FAIL: no Turnolia window" >&2
  kill "$pid" 2>/dev/null
  wait "$pid"
  exit 1
fi
failed=0
if [[ -n $class ]]; then
  got=$(xprop -id "$wid" WM_CLASS)
  [[ $got == *", \"$class\"" ]] || { echo "FAIL: window class $got, not \"$class\"" >&2; failed=1; }
fi
# The process that shows the window, as the window says (_NET_WM_PID).
shown_by=$(xdotool getwindowpid "$wid")
if [[ -n $cwd ]]; then
  got=$(readlink "/proc/$shown_by/cwd")
  [[ $got == "$cwd" ]] || { echo "FAIL: the window's working directory is $got, not $cwd" >&2; failed=1; }
fi
if [[ -n $exe ]]; then
  got=$(readlink "/proc/$shown_by/exe")
  [[ $got == "$(realpath "$exe")" ]] || { echo "FAIL: the window's program is $got, not $exe" >&2; failed=1; }
fi
xdotool windowfocus --sync "$wid" && xdotool key --clearmodifiers alt+o
for _ in $(seq 1 600); do
  kill -0 "$pid" 2>/dev/null || kill -0 "$shown_by" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null || kill -0 "$shown_by" 2>/dev/null; then
  echo "FAIL: still running 60 s after Alt+O" >&2
  # Both were started here, the window's process through COMMAND.
  kill "$shown_by" "$pid" 2>/dev/null
  wait "$pid"
  exit 1
fi
wait "$pid"
rc=$?
[[ $rc -eq 0 ]] || echo "FAIL: exit status $rc" >&2
[[ $rc -eq 0 && $failed -eq 0 ]]
