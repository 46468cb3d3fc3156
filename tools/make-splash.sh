#!/bin/sh
# Makes the splash picture res/UMain.jpg (263 x 226, baseline JFIF 1.01, three
# components at 4:2:0, 96 dpi) from its drawing res/splash.svg, whose logo is
# the program's icon res/vornhale.svg. Needs rsvg-convert (librsvg2-bin) and
# ImageMagick. Run it again only to change the picture; the JPEG is committed,
# so that building needs neither tool and the picture does not change with
# the fonts of the machine that builds.
set -eu
res="$(dirname "$0")/../res"
out=${1:-"$res/UMain.jpg"}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
rsvg-convert --width 263 --height 226 --background-color '#F0F0F0' -o "$tmp/splash.png" "$res/splash.svg"
# Quality 100 keeps the flat grey ground exactly #F0F0F0 after decoding.
convert "$tmp/splash.png" -background '#F0F0F0' -flatten -colorspace sRGB -type TrueColor \
  -strip -units PixelsPerInch -density 96 -sampling-factor 2x2,1x1,1x1 -interlace none -quality 100 \
  "jpeg:$out"
