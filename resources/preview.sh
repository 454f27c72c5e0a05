#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Render the pictures in this folder to enlarged PNGs for a visual check.
# usage: resources/preview.sh [output-dir]   (default /tmp/turnolia-preview)
set -e
here=$(dirname "$0")
out=${1:-/tmp/turnolia-preview}
mkdir -p "$out"
for s in 16 24 32 48 256; do
    rsvg-convert -w $s -h $s "$here/mainicon.svg" -o "$out/icon$s.png"
done
convert "$out/icon48.png" -background white -flatten -filter point -resize 800% "$out/icon48_big.png"
convert "$out/icon16.png" -background white -flatten -filter point -resize 2400% "$out/icon16_big.png"
convert "$out/icon256.png" -background white -flatten "$out/icon256_white.png"
convert "$here/arrow.xpm" -scale 800% "$out/arrow_big.png"
convert "$here/tick.xpm" -scale 800% "$out/tick_big.png"
convert "$here/tick.xpm" -resize 22x22 -scale 1000% "$out/tick22_big.png"
echo "previews written to $out"
