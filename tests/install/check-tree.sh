#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a staging directory (DESTDIR, prefix /usr) and checks the tree: the
# program, the desktop entry, the icons, the manual page, the AppStream data and the documents.
#   check-tree.sh BUILD_DIR CMAKE LOAD_ICON
set -euo pipefail
build=$(cd "$1" && pwd) cmake=$2 load_icon=$3
src=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
manifest=$build/install_manifest.txt
# The manifest lists what a real installation put where, for uninstalling: keep it as it was.
[[ -e $manifest ]] && cp -p "$manifest" "$tmp/manifest"
restore() {
  if [[ -e $tmp/manifest ]]; then cp -p "$tmp/manifest" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$tmp"
}
trap restore EXIT

stage=$tmp/stage
DESTDIR=$stage "$cmake" --install "$build" --prefix /usr >"$tmp/install.log"
usr=$stage/usr
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

bin=$usr/bin/turnolia
desktop=$usr/share/applications/io.github.turnolia.Turnolia.desktop
png=$usr/share/icons/hicolor/48x48/apps/turnolia.png
svg=$usr/share/icons/hicolor/scalable/apps/turnolia.svg
man=$usr/share/man/man1/turnolia.1.gz
metainfo=$usr/share/metainfo/io.github.turnolia.Turnolia.metainfo.xml
doc=$usr/share/doc/turnolia
completion=$usr/share/bash-completion/completions/turnolia

[[ -f $bin && -x $bin ]] || fail "$bin is not an executable file"
for f in "$desktop" "$png" "$svg" "$man" "$metainfo" "$doc/copyright" "$doc/changelog.gz" \
  "$completion"; do
  [[ -f $f ]] || fail "missing ${f#"$stage"}"
done
[[ $failed -eq 0 ]] || exit 1

# Nothing else, and the usual modes whatever the umask was.
expected=$(printf '%s\n' "$bin" "$desktop" "$png" "$svg" "$man" "$metainfo" "$doc/copyright" \
  "$doc/changelog.gz" "$completion" | sort)
[[ $(find "$stage" -type f | sort) == "$expected" ]] ||
  fail "unexpected files: $(comm -13 <(echo "$expected") <(find "$stage" -type f | sort) | tr '\n' ' ')"
odd=$(find "$stage" \( -type d ! -perm 755 \) -o \( -type f ! -perm 644 ! -path "$bin" \))
[[ -z $odd ]] || fail "wrong permissions: $odd"
[[ $(stat -c %a "$bin") == 755 ]] || fail "binary mode $(stat -c %a "$bin")"

# The icons: the program's own 48 x 48 picture and its SVG source.
file -b "$png" | grep -q '^PNG image data, 48 x 48,' || fail "48x48 icon: $(file -b "$png")"
cmp -s "$png" "$build/resources/mainicon.png" || fail "48x48 icon differs from the program's icon"
cmp -s "$svg" "$src/resources/mainicon.svg" || fail "scalable icon differs from resources/mainicon.svg"
# Launchers and icon lookups read the SVG through GdkPixbuf, which knows it by its first bytes.
"$load_icon" "$svg" 16 32 128 || fail "GdkPixbuf does not load the scalable icon at every size"

# The desktop entry: valid, and pointing at the installed program and icon.
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate failed"
[[ -z $out ]] || fail "desktop-file-validate: $out"
key() { sed -n "s/^$1=//p" "$desktop"; }
[[ $(key Name) == Turnolia ]] || fail "Name=$(key Name)"
[[ $(key Exec) == turnolia ]] || fail "Exec=$(key Exec)"
[[ $(key Icon) == turnolia ]] || fail "Icon=$(key Icon)"
[[ $(key Terminal) == false ]] || fail "Terminal=$(key Terminal)"
# The windows' class (GTK's default: the program's name, capitalised), for docks to match.
[[ $(key StartupWMClass) == Turnolia ]] || fail "StartupWMClass=$(key StartupWMClass)"
[[ ";$(key Categories)" == *";Office;"* && ";$(key Categories)" == *";Calendar;"* ]] ||
  fail "Categories=$(key Categories)"
[[ -n $(key Comment) && -n $(key Keywords) ]] || fail "Comment or Keywords missing"

# AppStream: the file alone, and the tree (the launchable must name the installed desktop file).
# AppStream 1.0 asks for <developer>, which 0.16 (Debian 12) does not know yet: there that one
# note is no fault, any other is.
validate() { # COMMAND PATH
  appstreamcli "$1" --no-net --strict "$2" >"$tmp/as.log" 2>&1 && return
  [[ $(appstreamcli --version) == *" 0."* ]] &&
    ! grep -E '^[EWI]: ' "$tmp/as.log" | grep -vq ': unknown-tag developer$' &&
    grep -q ': unknown-tag developer$' "$tmp/as.log"
}
validate validate "$metainfo" || fail "appstreamcli validate: $(cat "$tmp/as.log")"
validate validate-tree "$stage" || fail "appstreamcli validate-tree: $(cat "$tmp/as.log")"

# The manual page renders without a warning and says what it has to say.
gzip -t "$man" || fail "manual page is not gzip data"
warnings=$(LC_ALL=C.UTF-8 man --warnings -l "$man" 2>&1 >/dev/null) || fail "man failed"
[[ -z $warnings ]] || fail "man --warnings: $warnings"
text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$man" 2>/dev/null)
for word in BEZEICHNUNG OPTIONEN --display export.ics Arbeitsverzeichnis EXIT-STATUS \
  --list --ics=DATEI --start=DATUM BEISPIELE TASTATUR Alt+D "Gespeichert: " recently-used.xbel \
  text/calendar bash-completion; do
  grep -qF -- "$word" <<<"$text" || fail "manual page lacks \"$word\""
done
gzip -t "$doc/changelog.gz" || fail "changelog is not gzip data"

# bash-completion finds the completion by the command's name under the data directories, as
# it does when turnolia is first completed.
loaded=$(XDG_DATA_DIRS=$usr/share bash --norc --noprofile -c \
  '. /usr/share/bash-completion/bash_completion && __load_completion turnolia && complete -p turnolia' 2>&1) ||
  fail "bash-completion does not load the completion: $loaded"
[[ $loaded == "complete -F _turnolia turnolia" ]] || fail "completion loaded as: $loaded"

[[ $failed -eq 0 ]] && echo "install tree: ok"
exit $failed
