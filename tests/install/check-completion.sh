#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The bash completion, driven as bash drives it: bash-completion loaded, the command line split
# into words at the characters readline splits at (blanks and "="), the function called, its
# replies read back. Also: the options offered are exactly those `turnolia --help-all` lists.
#   check-completion.sh TURNOLIA COMPLETION_FILE
set -euo pipefail
binary=$(realpath "$1") script=$(realpath "$2")
framework=/usr/share/bash-completion/bash_completion
[[ -r $framework ]] || { echo "FAIL: bash-completion is not installed ($framework)" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/cwd" "$tmp/cwd/Kurse"
touch "$tmp/cwd/yoga.ics" "$tmp/cwd/notes.txt"

# The long options of the program's help, "=" after those that take a value.
LC_ALL=C.UTF-8 "$binary" --help-all | sed -nE 's/^ +(-h, )?(--[a-z-]+)(=?).*/\2\3/p' | sort \
  >"$tmp/help"
[[ -s $tmp/help ]] || { echo "FAIL: no options in turnolia --help-all" >&2; exit 1; }

# complete LINE: the replies for the end of LINE, one a line, sorted.
cat >"$tmp/complete.bash" <<'EOF'
source "$1"
source "$2"
compopt() { :; } # only bash itself may change the options of a completion in progress
complete_line() {
  local line=$1
  COMP_LINE=$line COMP_POINT=${#line}
  # readline's words: blanks separate, "=" is a word of its own.
  local spaced=${line//=/ = }
  read -ra COMP_WORDS <<<"$spaced"
  [[ $line == *[\ =] ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _turnolia turnolia "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort
}
EOF
complete() {
  (cd "$tmp/cwd" && bash --norc --noprofile -c 'source "$1" "$2" "$3"; complete_line "$4"' _ \
    "$tmp/complete.bash" "$framework" "$script" "$1")
}

failed=0
check() { # LINE EXPECTED (replies separated by blanks)
  local got want
  got=$(complete "$1" | tr '\n' ' ' | sed 's/ $//')
  want=$2
  if [[ $got != "$want" ]]; then
    echo "FAIL: completing '$1' offers '$got', want '$want'" >&2
    failed=1
  fi
}

check "turnolia --st" "--start="
check "turnolia --weeks --li" "--list"
check "turnolia --mark" "--mark-last"
check "turnolia --ics=" "Kurse notes.txt yoga.ics"
check "turnolia --ics=yo" "yoga.ics"
check "turnolia --count=5 --ics yo" "yoga.ics"
check "turnolia --title=yo" ""      # a value of the user's own: no file names
check "turnolia --count " ""
check "turnolia yo" ""              # no arguments but options

offered=$(complete "turnolia --")
if [[ $offered != "$(cat "$tmp/help")" ]]; then
  echo "FAIL: the options offered differ from turnolia --help-all (< offered, > help):" >&2
  diff <(echo "$offered") "$tmp/help" >&2 || true
  failed=1
fi

[[ $failed -eq 0 ]] && echo "completion: ok ($(wc -l <"$tmp/help") options)"
exit $failed
