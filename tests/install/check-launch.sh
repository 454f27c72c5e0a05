#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a private prefix and starts the installed menu entry as launchers do,
# from another directory, on a private Xvfb: with gtk-launch (GLib's parsing of Exec, as rofi and
# xfce4-appfinder parse it too) and as a shell runs the Exec line (tint2's way). The window must
# work in the home directory (a fresh one here), where its export goes. Started from a shell,
# turnolia keeps the shell's directory.
#   check-launch.sh BUILD_DIR CMAKE
set -euo pipefail
build=$(cd "$1" && pwd) cmake=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/kept-manifest.sh"

prefix=$tmp/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log"
id=io.github.turnolia.Turnolia
exec_line=$(sed -n 's/^Exec=//p' "$prefix/share/applications/$id.desktop")

mkdir "$tmp/home" "$tmp/elsewhere"
cd "$tmp/elsewhere"
# The installed entry and program come first; the launchers' own state stays in the fresh home.
# A session bus that is not there: GLib would start one for the display (dbus-launch) to announce
# the launch, and leave it running.
env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_RUNTIME_DIR \
  HOME="$tmp/home" XDG_DATA_DIRS="$prefix/share" PATH="$prefix/bin:$PATH" NO_AT_BRIDGE=1 \
  DBUS_SESSION_BUS_ADDRESS="unix:path=$tmp/no-bus" \
  "$here/../xrun" -- bash -uo pipefail -c '
    here=$1 id=$2 exec_line=$3 bin=$4
    failed=0
    run() { # WHAT DIR COMMAND...: the window of COMMAND works in DIR
      local what=$1 dir=$2
      shift 2
      if bash "$here/start-and-close.sh" --cwd "$dir" --exe "$bin" "$@"; then
        echo "$what: the window works in $dir"
      else
        echo "FAIL: $what" >&2
        failed=1
      fi
    }
    run "gtk-launch $id from $PWD" "$HOME" gtk-launch "$id"
    run "the Exec line through a shell from $PWD" "$HOME" sh -c "$exec_line"
    run "turnolia from a shell in $PWD" "$PWD" turnolia
    exit $failed
  ' _ "$here" "$id" "$exec_line" "$prefix/bin/turnolia"
