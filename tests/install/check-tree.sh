#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a staging directory (DESTDIR, prefix /usr) and checks the tree: the
# program, the desktop entry, the icons, the manual pages, the AppStream data and the documents.
#   check-tree.sh BUILD_DIR CMAKE LOAD_ICON ICON_CONTRAST
set -euo pipefail
build=$(cd "$1" && pwd) cmake=$2 load_icon=$3 icon_contrast=$4
src=$(cd "$(dirname "$0")/../.." && pwd)
source "$src/tests/install/kept-manifest.sh"

stage=$tmp/stage
DESTDIR=$stage "$cmake" --install "$build" --prefix /usr >"$tmp/install.log"
usr=$stage/usr
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

bin=$usr/bin/turnolia
desktop=$usr/share/applications/io.github.turnolia.Turnolia.desktop
sizes=(16 22 24 32 48 64 128 256)
pngs=()
for s in "${sizes[@]}"; do pngs+=("$usr/share/icons/hicolor/${s}x$s/apps/turnolia.png"); done
png=$usr/share/icons/hicolor/48x48/apps/turnolia.png
svg=$usr/share/icons/hicolor/scalable/apps/turnolia.svg
man=$usr/share/man/man1/turnolia.1.gz
man_de=$usr/share/man/de/man1/turnolia.1.gz
metainfo=$usr/share/metainfo/io.github.turnolia.Turnolia.metainfo.xml
doc=$usr/share/doc/turnolia
completion=$usr/share/bash-completion/completions/turnolia

[[ -f $bin && -x $bin ]] || fail "$bin is not an executable file"
for f in "$desktop" "${pngs[@]}" "$svg" "$man" "$man_de" "$metainfo" "$doc/copyright" \
  "$doc/changelog.gz" "$completion"; do
  [[ -f $f ]] || fail "missing ${f#"$stage"}"
done
[[ $failed -eq 0 ]] || exit 1

# Nothing else, and the usual modes whatever the umask was.
expected=$(printf '%s\n' "$bin" "$desktop" "${pngs[@]}" "$svg" "$man" "$man_de" "$metainfo" \
  "$doc/copyright" "$doc/changelog.gz" "$completion" | sort)
[[ $(find "$stage" -type f | sort) == "$expected" ]] ||
  fail "unexpected files: $(comm -13 <(echo "$expected") <(find "$stage" -type f | sort) | tr '\n' ' ')"
odd=$(find "$stage" \( -type d ! -perm 755 \) -o \( -type f ! -perm 644 ! -path "$bin" \))
[[ -z $odd ]] || fail "wrong permissions: $odd"
[[ $(stat -c %a "$bin") == 755 ]] || fail "binary mode $(stat -c %a "$bin")"

# The icons: the SVG source, and every size rendered from it (48 x 48 is the program's own).
cmp -s "$svg" "$src/resources/mainicon.svg" || fail "scalable icon differs from resources/mainicon.svg"
cmp -s "$png" "$build/resources/mainicon.png" || fail "48x48 icon differs from the program's icon"
for s in "${sizes[@]}"; do
  p=$usr/share/icons/hicolor/${s}x$s/apps/turnolia.png
  file -b "$p" | grep -q "^PNG image data, $s x $s, 8-bit/color RGBA" || fail "${s}x$s icon: $(file -b "$p")"
  rsvg-convert -w "$s" -h "$s" -f png -o "$tmp/icon.png" "$svg"
  cmp -s "$p" "$tmp/icon.png" || fail "${s}x$s icon is not the SVG rendered at $s px"
done
# Readable on a dark panel as on a light one: the outline, a ring and the digits at 3:1 or more
# on black and on white, as GdkPixbuf gives the icon to launchers. Not at 16 px: the light edge,
# 1 px of the 48 px drawing, is a third of a pixel there (the white sheet still shows the outline).
"$icon_contrast" "$svg" 32 >"$tmp/contrast.log" || fail "the scalable icon at 32 px: $(grep FAIL "$tmp/contrast.log")"
for s in "${sizes[@]}"; do
  [[ $s -ge 22 ]] || continue
  p=$usr/share/icons/hicolor/${s}x$s/apps/turnolia.png
  "$icon_contrast" "$p" "$s" >"$tmp/contrast.log" || fail "the ${s}x$s icon: $(grep FAIL "$tmp/contrast.log")"
done
# Launchers and icon lookups read the SVG through GdkPixbuf, which knows it by its first bytes.
"$load_icon" "$svg" 16 32 128 || fail "GdkPixbuf does not load the scalable icon at every size"

# The desktop entry: valid, and pointing at the installed program and icon.
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate failed"
[[ -z $out ]] || fail "desktop-file-validate: $out"
key() { sed -n "s/^$1=//p" "$desktop"; }
[[ $(key Name) == Turnolia ]] || fail "Name=$(key Name)"
# The program from PATH, in the home directory (install_launch starts it so).
[[ $(key Exec) == 'sh -c "cd ~; exec turnolia"' ]] || fail "Exec=$(key Exec)"
[[ $(key TryExec) == turnolia ]] || fail "TryExec=$(key TryExec)"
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

# The manual: `man turnolia` shows the English page in the C locale and the German one in a
# German locale, each without a warning and in its own language, umlauts whole.
gzip -t "$man" || fail "English manual page is not gzip data"
gzip -t "$man_de" || fail "German manual page is not gzip data"
# grep reads the whole list: with -q it would stop at the match, and locale's SIGPIPE would
# fail the pipe (pipefail).
locale -a 2>/dev/null | grep -ix 'de_DE.utf-\?8' >/dev/null ||
  fail "no locale de_DE.UTF-8 here (scripts/install-deps makes it): man cannot show German"
# Wide enough that no paragraph breaks a word.
show() { # LANG [man ARGS]: what man shows under LANG alone; its warnings in $tmp/man.err
  local lang=$1
  shift
  env -i PATH="$PATH" LANG="$lang" MANPATH="$usr/share/man" MANWIDTH=1000 \
    man --warnings "${@:-turnolia}" 2>"$tmp/man.err" || echo "man failed" >>"$tmp/man.err"
}
english=$(show C)
[[ ! -s $tmp/man.err ]] || fail "LANG=C man turnolia: $(cat "$tmp/man.err")"
german=$(show de_DE.UTF-8)
[[ ! -s $tmp/man.err ]] || fail "LANG=de_DE.UTF-8 man turnolia: $(cat "$tmp/man.err")"
for word in NAME SYNOPSIS DESCRIPTION KEYBOARD OPTIONS FILES EXAMPLES "EXIT STATUS" --display \
  --ics=FILE --start=DATE Alt+D "Gespeichert: " "home directory" export.ics recently-used.xbel \
  text/calendar bash-completion "Eingabetaste uebernimmt" '"..."' GPL-3; do
  grep -qF -- "$word" <<<"$english" || fail "the English manual page lacks \"$word\""
done
! LC_ALL=C grep -q '[^ -~]' <<<"$english" || fail "the English page in the C locale is not ASCII"
for word in BEZEICHNUNG ÜBERSICHT BESCHREIBUNG TASTATUR OPTIONEN DATEIEN BEISPIELE EXIT-STATUS \
  --display --ics=DATEI --start=DATUM Alt+D "Gespeichert: " Home-Verzeichnis export.ics \
  Arbeitsverzeichnis recently-used.xbel text/calendar bash-completion drückt wählt Häkchen \
  außerdem „…“ GPL-3; do
  grep -qF -- "$word" <<<"$german" || fail "the German manual page lacks \"$word\""
done
# The German page where a device lacks umlauts (man -L de in the C locale): transliterated.
ascii=$(show C -L de turnolia)
[[ ! -s $tmp/man.err ]] || fail "LANG=C man -L de turnolia: $(cat "$tmp/man.err")"
grep -qF "drueckt" <<<"$ascii" || fail "the German page in ASCII lacks \"drueckt\""
# Both pages tell the same facts: the same options, the program's own among them, and the
# examples of its help.
options() { grep -o -- '--[a-z][a-z-]*' | sort -u; }
[[ $(options <<<"$english") == "$(options <<<"$german")" ]] ||
  fail "the pages name other options: $(diff <(options <<<"$english") <(options <<<"$german") | grep '^[<>]' | tr '\n' ' ')"
help=$("$bin" --help)
own=$(sed -n '/^Application Options:/,/^$/p' <<<"$help" | options | grep -vx -- --display)
missing=$(comm -23 <(echo "$own") <(options <<<"$english"))
[[ -z $missing ]] || fail "the manual pages lack the options $(echo $missing)"
examples() { grep -o -- 'turnolia --.*' | sed 's/ *$//' | grep -v '^turnolia --help' | sort -u; }
[[ $(sed -n '/^Beispiele:/,$p' <<<"$help" | examples) == "$(sed -n '/^EXAMPLES/,/^[A-Z]/p' <<<"$english" | examples)" &&
   $(sed -n '/^Beispiele:/,$p' <<<"$help" | examples) == "$(sed -n '/^BEISPIELE/,/^[A-Z]/p' <<<"$german" | examples)" ]] ||
  fail "the pages' examples are not those of turnolia --help"
gzip -t "$doc/changelog.gz" || fail "changelog is not gzip data"

# bash-completion finds the completion by the command's name under the data directories, as
# it does when turnolia is first completed.
loaded=$(XDG_DATA_DIRS=$usr/share bash --norc --noprofile -c \
  '. /usr/share/bash-completion/bash_completion && __load_completion turnolia && complete -p turnolia' 2>&1) ||
  fail "bash-completion does not load the completion: $loaded"
[[ $loaded == "complete -F _turnolia turnolia" ]] || fail "completion loaded as: $loaded"

[[ $failed -eq 0 ]] && echo "install tree: ok"
exit $failed
