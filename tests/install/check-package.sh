#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package, runs lintian on it (no errors or warnings allowed), checks that
# Depends was worked out from the binary and that the bash completion, both manual pages and
# every size of the icon are in, unpacks it into a throwaway root
# and starts the unpacked turnolia from PATH under Xvfb; its window must carry the class that the
# menu entry names, and pressing Alt+O ("OK") must end it with status 0.
#   check-package.sh BUILD_DIR CPACK
set -euo pipefail
build=$(cd "$1" && pwd) cpack=$2
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log" >&2; echo "FAIL: cpack" >&2; exit 1; }
debs=("$tmp"/out/*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { echo "FAIL: no single .deb: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}
echo "package: $(basename "$deb")"

# lintian exits non-zero on errors; the E: and W: lines are checked as well (a warning names a
# real fault here: a manual page groff warns about, a desktop entry whose program is missing, an
# icon of the wrong size).
set +e
lintian --display-info "$deb" >"$tmp/lintian.log" 2>"$tmp/lintian.err"
rc=$?
set -e
cat "$tmp/lintian.log"
if [[ $rc -ne 0 ]] || grep -q '^[EW]:' "$tmp/lintian.log"; then
  cat "$tmp/lintian.err" >&2
  echo "FAIL: lintian reports errors or warnings (exit $rc)" >&2
  exit 1
fi

# dpkg-shlibdeps writes versioned dependencies; the GTK 2 library must be among them.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# Debian 13 names the library's package libgtk2.0-0t64 (the 64-bit time_t move).
grep -Eq '(^|, )libgtk2\.0-0(t64)? \(>= [^)]+\)' <<<"$depends" ||
  { echo "FAIL: Depends lacks libgtk2.0-0 or libgtk2.0-0t64 (>= ...)" >&2; exit 1; }

root=$tmp/root
dpkg-deb -x "$deb" "$root"
for f in bash-completion/completions/turnolia man/man1/turnolia.1.gz man/de/man1/turnolia.1.gz \
  icons/hicolor/scalable/apps/turnolia.svg icons/hicolor/{16x16,22x22,24x24,32x32,48x48,64x64,128x128,256x256}/apps/turnolia.png; do
  [[ -f $root/usr/share/$f ]] || { echo "FAIL: the package lacks /usr/share/$f" >&2; exit 1; }
done
export PATH=$root/usr/bin:$PATH
[[ $(command -v turnolia) == "$root/usr/bin/turnolia" ]] ||
  { echo "FAIL: turnolia on PATH is $(command -v turnolia)" >&2; exit 1; }
class=$(sed -n 's/^StartupWMClass=//p' "$root/usr/share/applications/io.github.turnolia.Turnolia.desktop")
[[ -n $class ]] || { echo "FAIL: the menu entry names no StartupWMClass" >&2; exit 1; }
mkdir "$tmp/cwd"
cd "$tmp/cwd"
"$here/../xrun" -- bash "$here/start-and-close.sh" --wm-class "$class" turnolia
echo "unpacked package: turnolia started and ended with status 0"
