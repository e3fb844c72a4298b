#!/bin/bash
# Renders the icons from the one drawing data/icons/velmo.svg: the menu's
# PNGs (data/icons/velmo-SIZE.png) and the Windows icon data/velmo.ico, with
# rsvg-convert (librsvg2-bin) and icotool (icoutils). The rendered files are
# committed; run this after changing the drawing.
#
#   tools/make-icons.sh           render them into data/
#   tools/make-icons.sh --check   render them into a temporary folder and
#                                 compare them with the committed ones
#
# The comparison holds across librsvg versions, which draw the edges a
# little differently: the same sizes (and the same frames in velmo.ico),
# and pixel by pixel the same colours within a small tolerance (alpha
# premultiplied, so that the colour of a transparent pixel does not count).
set -euo pipefail
cd "$(dirname "$0")/.."
svg=data/icons/velmo.svg
png_sizes=(48 64 128 256)
ico_sizes=(16 24 32 48 256)

case "${1:-}" in
    "") out=data ;;
    --check) out=$(mktemp -d); trap 'rm -rf "$out"' EXIT ;;
    *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac
for tool in rsvg-convert icotool; do
    command -v "$tool" >/dev/null || { echo "$0: needs $tool (librsvg2-bin, icoutils)" >&2; exit 2; }
done

mkdir -p "$out/icons"
render() { rsvg-convert --width "$1" --height "$1" --format png --output "$2" "$svg"; }
for size in "${png_sizes[@]}"; do
    render "$size" "$out/icons/velmo-$size.png"
done
# The icon of velmo.exe, its installer and its Start-menu entry: the small
# sizes as bitmaps, 256 as PNG, as Windows Vista and later read it.
frames=$(mktemp -d)
ico_args=()
for size in "${ico_sizes[@]}"; do
    render "$size" "$frames/$size.png"
    if [ "$size" = 256 ]; then ico_args+=(--raw="$frames/$size.png"); else ico_args+=("$frames/$size.png"); fi
done
icotool --create --output="$out/velmo.ico" "${ico_args[@]}"
rm -rf "$frames"

[ "$out" = data ] && exit 0

# The most a channel of one pixel, and the mean of all channels of all
# pixels, may differ (of 255): room for rounding and for another
# antialiasing of a few edge pixels (librsvg 2.54 of Debian 12 and 2.60 of
# Debian 13 differ by at most 3, on average by at most 0.015). A
# shape moved by one pixel, or a stroke one unit thinner, moves edge pixels
# by 13 to 243; a colour changed by 7 of 255 in the door alone moves the
# mean by 0.11.
max_limit=8
mean_limit=0.05

# pixels PNG: "WIDTH HEIGHT" on the first line, then the pixels' bytes (blue,
# green, red, alpha), one a line: the PNG as a 32-bit bitmap, which icotool
# writes into an icon of its own.
pixels() {
    local ico offset width height
    ico=$(mktemp "$out/pixels.XXXXXX")
    icotool --create --bit-depth=32 --output="$ico" "$1" || return 1
    width=$(od -An -tu1 -j 6 -N 1 "$ico" | tr -d ' '); [ "$width" != 0 ] || width=256
    height=$(od -An -tu1 -j 7 -N 1 "$ico" | tr -d ' '); [ "$height" != 0 ] || height=256
    offset=$(od -An -tu4 -j 18 -N 4 "$ico" | tr -d ' ')
    echo "$width $height"
    # Past the bitmap's 40-byte header.
    od -An -v -tu1 -j $((offset + 40)) -N $((width * height * 4)) "$ico" | tr -s ' ' '\n' | sed '/^$/d'
    rm -f "$ico"
}

# same_picture COMMITTED RENDERED: says how far apart they are; fails if
# their sizes differ or a pixel or the mean lies past the limits.
same_picture() {
    paste -d ' ' <(pixels "$1") <(pixels "$2") | awk -v max_limit="$max_limit" -v mean_limit="$mean_limit" '
        NR == 1 {
            if ($1 != $3 || $2 != $4) { printf "size %sx%s, rendered %sx%s", $1, $2, $3, $4; bad = 1; exit }
            next
        }
        {
            i = (NR - 2) % 4; a[i] = $1; b[i] = $2
            if (i < 3) next
            for (c = 0; c < 4; c++) {
                x = c < 3 ? a[c] * a[3] / 255 : a[c]; y = c < 3 ? b[c] * b[3] / 255 : b[c]
                d = x > y ? x - y : y - x
                if (d > max) max = d
                sum += d; n++
            }
        }
        END {
            if (bad) exit 1
            if (n == 0) { printf "no pixels"; exit 1 }
            printf "pixels differ by at most %.0f, on average %.3f", max, sum / n
            exit !(max <= max_limit && sum / n <= mean_limit)
        }'
}

status=0
result() {   # result FILE VERDICT DETAILS
    if [ "$2" = ok ]; then echo "ok: data/$1 is the rendering of $svg ($3)"
    else echo "FAIL: data/$1 is not the rendering of $svg: $3 (run tools/make-icons.sh)"; status=1; fi
}
for size in "${png_sizes[@]}"; do
    f=icons/velmo-$size.png
    if [ ! -f "data/$f" ]; then result "$f" fail "it is missing"; continue; fi
    if details=$(same_picture "data/$f" "$out/$f"); then result "$f" ok "$details"; else result "$f" fail "$details"; fi
done
# The icon: the same frames, each the same picture.
f=velmo.ico
if [ "$(icotool --list "data/$f" 2>&1)" != "$(icotool --list "$out/$f")" ]; then
    result "$f" fail "its frames are not $(icotool --list "$out/$f" | sed 's/--icon --index=[0-9]* //' | tr '\n' ';')"
else
    mkdir "$out/committed" "$out/rendered"
    icotool --extract --output="$out/committed" "data/$f"
    icotool --extract --output="$out/rendered" "$out/$f"
    all=ok details=
    for frame in "$out/rendered"/*.png; do
        name=$(basename "$frame")
        if said=$(same_picture "$out/committed/$name" "$frame"); then :; else all=fail; fi
        details+="${details:+; }${name#velmo_}: $said"
    done
    result "$f" "$all" "$details"
fi
exit "$status"
