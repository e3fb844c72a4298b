#!/bin/bash
# Makes the Windows installer's pictures from the icon's drawing
# data/icons/velmo.svg, as the 24-bit BMP files that NSIS's pages take:
#   OUT/header.bmp   150 x 57, the top of every inner page: the icon on white
#   OUT/side.bmp     164 x 314, the left of the welcome and finish pages (the
#                    installer's and the uninstaller's): the icon on the
#                    colour of its door
# with rsvg-convert (librsvg2-bin) and netpbm. The build runs it (cmake/
# windows-package.cmake); the pictures are not committed.
#
#   tools/make-installer-images.sh OUT [SVG]
set -euo pipefail
[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: $0 OUT [SVG]" >&2; exit 2; }
out=$1
svg=${2:-$(dirname "$0")/../data/icons/velmo.svg}
for tool in rsvg-convert pngtopam pamcomp ppmmake ppmtobmp; do
    command -v "$tool" >/dev/null || { echo "$0: needs $tool (librsvg2-bin, netpbm)" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# picture NAME WIDTH HEIGHT BACKGROUND ICON_SIZE ALIGN VALIGN XOFF YOFF: the
# icon at ICON_SIZE, with its transparency, laid over a plain background.
picture() {
    local name=$1 width=$2 height=$3 background=$4 size=$5
    rsvg-convert --width "$size" --height "$size" --format png --output "$work/icon.png" "$svg"
    pngtopam -alphapam "$work/icon.png" >"$work/icon.pam"
    ppmmake "$background" "$width" "$height" >"$work/background.ppm"
    pamcomp -align="$6" -valign="$7" -xoff="$8" -yoff="$9" "$work/icon.pam" "$work/background.ppm" |
        ppmtobmp -bpp 24 >"$work/$name.bmp" 2>/dev/null
    mv "$work/$name.bmp" "$out/$name.bmp"
}
picture header 150 57 '#ffffff' 49 right middle -4 0
picture side 164 314 '#fff3bf' 128 center top 0 40
