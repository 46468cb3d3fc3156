#!/bin/sh
# Draws the splash picture res/UMain.jpg (263 x 226, baseline JFIF, 4:2:0,
# 96 dpi). Run it again only to change the picture; the result is committed.
set -eu
out=${1:-"$(dirname "$0")/../res/UMain.jpg"}
convert -size 263x226 gradient:'#1d3c6e'-'#0a1428' \
  -fill '#e8b84a' -stroke '#e8b84a' -strokewidth 3 -draw "circle 131,78 131,28" \
  -fill '#0a1428' -stroke none -draw "circle 131,78 131,36" \
  -fill '#e8b84a' -draw "polygon 131,44 146,78 131,112 116,78" \
  -fill '#1d3c6e' -draw "circle 131,78 131,70" \
  -font DejaVu-Sans-Bold -pointsize 17 -fill '#f2f2f2' -gravity north -annotate +0+140 'Merovac / Zorbu' \
  -font DejaVu-Sans -pointsize 10 -fill '#9fb3d1' -gravity north -annotate +0+164 'arranque temporizado' \
  -strip -units PixelsPerInch -density 96 -sampling-factor 2x2,1x1,1x1 \
  -interlace none -quality 88 "$out"
