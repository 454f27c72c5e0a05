#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/run as a newcomer meets it, in a copy of the sources, on a machine where every package
# reads as missing: dpkg-query, apt-get and sudo are stubs that record what they are asked (the
# packages themselves are here). It must ask apt for none of what only the tests use, build the
# program alone, and start it in the directory it was called from.
#   check-run.sh SOURCE_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; failed=1; }
failed=0

copy=$tmp/checkout
mkdir "$copy" "$tmp/stubs" "$tmp/caller"
tar -C "$src" --exclude=./.git --exclude='./build*' -cf - . | tar -C "$copy" -xf -

cat >"$tmp/stubs/dpkg-query" <<STUB
#!/bin/sh
echo "\$*" >>"$tmp/dpkg-query.log"
exit 1
STUB
cat >"$tmp/stubs/apt-get" <<STUB
#!/bin/sh
echo "\$*" >>"$tmp/apt-get.log"
STUB
cat >"$tmp/stubs/sudo" <<STUB
#!/bin/sh
exec "\$@"
STUB
cat >"$tmp/stubs/localedef" <<STUB
#!/bin/sh
echo "\$*" >>"$tmp/localedef.log"
STUB
chmod +x "$tmp/stubs"/*
stubbed=$tmp/stubs:$PATH

asked() { # LOG: the packages that apt-get install was given
  sed -n 's/^install //p' "$1" | tr ' ' '\n' | grep -v '^-' | sort -u
}

# What the full set asks for, for comparison.
PATH=$stubbed bash "$copy/scripts/install-deps" >"$tmp/full.out"
asked "$tmp/apt-get.log" >"$tmp/full"
rm -f "$tmp"/*.log

cd "$tmp/caller"
PATH=$stubbed "$here/../xrun" -- \
  bash "$here/start-and-close.sh" --wait 600 --cwd "$tmp/caller" bash "$copy/scripts/run" \
  >"$tmp/run.out" 2>&1 || { cat "$tmp/run.out" >&2; fail "scripts/run"; }

[[ -s $tmp/dpkg-query.log ]] || fail "dpkg-query was never asked: the stubs were not used"
asked "$tmp/apt-get.log" >"$tmp/run"
[[ -s $tmp/run ]] || fail "apt-get install was never asked"
grep -qx 'update -qq' "$tmp/apt-get.log" || fail "no apt-get update before the install"
extra=$(comm -23 "$tmp/run" "$tmp/full")
[[ -z $extra ]] || fail "asked for packages outside the full set: $extra"
[[ $(comm -13 "$tmp/run" "$tmp/full" | wc -l) -gt 0 ]] || fail "the run asks for the full set"
for p in libgtest-dev libgmock-dev libbenchmark-dev libical-dev xvfb openbox xdotool xclip \
  imagemagick valgrind orca speech-dispatcher espeak-ng clang lintian appstream python3; do
  if grep -qx "$p" "$tmp/run"; then fail "the run asks for $p, which only the tests use"; fi
done
[[ ! -e $tmp/localedef.log ]] || fail "the run generates a locale: $(cat "$tmp/localedef.log")"

# Built: the program and nothing else (no test, benchmark or helper).
built=$(cd "$copy/build" && find . -path ./CMakeFiles -prune -o -type f -perm -u+x -print | sort)
[[ $built == "./turnolia" ]] || fail "built besides the program or without it: $(echo $built)"
[[ -z $(ls "$tmp/caller") ]] || fail "the run left files in the caller's directory: $(ls "$tmp/caller")"

[[ $failed -eq 0 ]] && echo "scripts/run: asked apt for $(wc -l <"$tmp/run") of $(wc -l <"$tmp/full") packages; built the program alone; started in the caller's directory"
exit $failed
