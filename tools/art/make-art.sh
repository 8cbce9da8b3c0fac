#!/usr/bin/env bash
# Renders the client's icon and the flagship's cover from the drawings below with ImageMagick.
# The outputs are committed; run this only to change the art.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$root/resources
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Icon: an ember-orange "T" cut from a dark rounded tile, drawn at 512 px and scaled down.
convert -size 512x512 xc:none \
  -fill '#1d171e' -draw 'roundrectangle 16,16 496,496 96,96' \
  -fill '#2e1a22' -draw 'roundrectangle 40,40 472,472 80,80' \
  -fill '#ff6a2b' -draw 'polygon 112,120 400,120 400,188 292,188 292,404 220,404 220,188 112,188' \
  -fill '#ffb347' -draw 'polygon 220,188 292,188 292,236 220,276' \
  "$work/icon-512.png"
for s in 16 24 32 48 64 128; do
  convert "$work/icon-512.png" -resize ${s}x${s} -define png:color-type=6 "PNG32:$work/icon-$s.png"
done
# BMP-encoded 32-bit entries (ImageMagick stores entries below 256 px as bitmaps).
convert "$work"/icon-{16,24,32,48,64,128}.png "$out/talvoren.ico"

# Cover: a night sky over ash dunes with falling embers.
convert -size 480x270 gradient:'#2b1430'-'#0b0b10' \
  -fill '#3a1d27' -draw 'path "M 0,200 C 120,150 220,230 330,180 S 450,160 480,175 L 480,270 L 0,270 Z"' \
  -fill '#51242d' -draw 'path "M 0,235 C 100,205 200,250 300,225 S 420,215 480,228 L 480,270 L 0,270 Z"' \
  -fill '#ff6a2b' -draw 'circle 360,70 360,96' \
  -fill '#ffb347' -draw 'circle 360,70 360,84' \
  -fill '#ff8c42' -draw 'circle 80,60 80,62' -draw 'circle 150,110 150,112' \
  -draw 'circle 250,40 250,42' -draw 'circle 420,140 420,141' -draw 'circle 40,150 40,151' \
  -type TrueColor -define bmp:format=bmp3 "BMP3:$out/cover.bmp"
