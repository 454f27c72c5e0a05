#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Two builds of the same sources give the same Debian package, byte for byte: one package from
# the build under test, one from a copy of the sources without .git (as a release tarball holds
# them) in another directory (a longer path), configured, built and packed there some time later.
# SOURCE_DATE_EPOCH is unset for both, so the package's times come from the changelog. Then the
# package alone: every time in it is the changelog's latest entry's, the compressed files carry no
# name or time, and no path of either build is inside.
#   check-reproducible.sh BUILD_DIR SOURCE_DIR CMAKE CPACK BUILD_TYPE C_COMPILER CXX_COMPILER
set -euo pipefail
build=$(cd "$1" && pwd) src=$(cd "$2" && pwd) cmake=$3 cpack=$4
build_type=$5 cc=$6 cxx=$7
unset SOURCE_DATE_EPOCH
export LC_ALL=C TZ=UTC0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

pack() { # BUILD OUT: the one .deb that cpack makes from BUILD
  "$cpack" --config "$1/CPackConfig.cmake" -G DEB -B "$2" >"$2.log" 2>&1 ||
    { cat "$2.log" >&2; fail "cpack in $1"; }
  local debs=("$2"/*.deb)
  [[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "no single .deb from $1: ${debs[*]}"
  echo "${debs[0]}"
}
first=$(pack "$build" "$tmp/first")

# The copy holds what the build was made from, as the working tree has it, without the
# repository (.git) and without builds.
other=$tmp/elsewhere/a-longer-directory-name/turnolia
mkdir -p "$other"
exclude=(--exclude=./.git --exclude='./build*')
[[ $build == "$src"/* ]] && exclude+=(--exclude="./${build#"$src"/}")
# Every file there is newer than here (tar -m): no file time may reach the package.
sleep 1
tar -C "$src" "${exclude[@]}" -cf - . | tar -C "$other" -xmf -
[[ ! -e $other/.git ]] || fail "the copy holds .git"
"$cmake" -S "$other" -B "$other/out-of-tree" -DCMAKE_BUILD_TYPE="$build_type" \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DTURNOLIA_TESTS=OFF \
  -DTURNOLIA_BENCH=OFF >"$tmp/configure.log" 2>&1 || { cat "$tmp/configure.log" >&2; fail "configure"; }
"$cmake" --build "$other/out-of-tree" -j"$(nproc)" >"$tmp/build.log" 2>&1 ||
  { tail -n 30 "$tmp/build.log" >&2; fail "build of the copy"; }
second=$(pack "$other/out-of-tree" "$tmp/second")

explain() { # what differs between the two packages, member by member
  local d
  for d in first second; do
    mkdir -p "$tmp/x/$d/data"
    (cd "$tmp/x/$d" && ar x "$(ls "$tmp/$d"/*.deb)" && ar tv "$(ls "$tmp/$d"/*.deb)" >ar.txt &&
      tar -tvf data.tar.* --full-time >data.txt && tar -xf data.tar.* -C data &&
      tar -tvzf control.tar.gz --full-time >control.txt)
  done
  for f in ar.txt control.txt data.txt; do
    diff "$tmp/x/first/$f" "$tmp/x/second/$f" >&2 || true
  done
  (cd "$tmp/x/first/data" && find . -type f) | while read -r f; do
    cmp -s "$tmp/x/first/data/$f" "$tmp/x/second/data/$f" || echo "differs: $f" >&2
  done
}
if ! cmp -s "$first" "$second"; then
  explain
  fail "the two packages differ: $first $second"
fi
echo "two builds, one package: $(basename "$first") $(sha256sum <"$first" | cut -c1-16)"

# The package itself.
epoch=$(dpkg-parsechangelog -l "$src/data/changelog" -S Timestamp)
x=$tmp/x/first
mkdir -p "$x/data"
(cd "$x" && ar x "$first")
# ar: "rw-r--r-- 0/0 SIZE Mon DD HH:MM YYYY NAME"; the times of the members and of every entry.
want=$(date -d "@$epoch" '+%b %-d %H:%M %Y')
while read -r line; do
  [[ $(awk '{print $4, $5, $6, $7}' <<<"$line") == "$want" ]] ||
    fail "ar member not at the changelog's time ($want): $line"
done < <(ar tv "$first")
when=$(date -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
for member in "$x"/control.tar.gz "$x"/data.tar.*; do
  odd=$(tar -tvf "$member" --full-time | grep -vF " $when " || true)
  [[ -z $odd ]] || fail "$(basename "$member"): entries not at the changelog's time ($when): $odd"
done
tar -xf "$x"/data.tar.* -C "$x/data"
# gzip: bytes 4..7 are the time, bit 3 of byte 3 says a file name follows.
for gz in "$x"/control.tar.gz "$x"/data.tar.gz $(find "$x/data" -name '*.gz'); do
  [[ -f $gz ]] || continue
  header=$(od -An -tu1 -N8 "$gz" | tr -s ' ')
  read -r _ _ _ flags t0 t1 t2 t3 <<<"$header"
  (( (flags & 8) == 0 )) || fail "${gz#"$x"/}: gzip header holds a file name"
  (( t0 + t1 + t2 + t3 == 0 )) || fail "${gz#"$x"/}: gzip header holds a time"
done
for path in "$src" "$build" "$other" "$tmp"; do
  found=$(grep -rlaF -- "$path" "$x/data" || true)
  [[ -z $found ]] || fail "the build path $path is inside: ${found//"$x/data"/}"
done
echo "package times: the changelog's ($when UTC); compressed files without name or time; no build path"
