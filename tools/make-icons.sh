#!/bin/bash
# Renders the icons from the one drawing data/icons/velmo.svg: the menu's
# PNGs (data/icons/velmo-SIZE.png) and the Windows icon data/velmo.ico, with
# rsvg-convert (librsvg2-bin) and icotool (icoutils). The rendered files are
# committed; run this after changing the drawing.
#
#   tools/make-icons.sh           render them into data/
#   tools/make-icons.sh --check   render them into a temporary folder and
#                                 compare them with the committed ones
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
status=0
for size in "${png_sizes[@]}" ico; do
    f=icons/velmo-$size.png
    [ "$size" != ico ] || f=velmo.ico
    if cmp -s "$out/$f" "data/$f"; then echo "ok: data/$f is the rendering of $svg"
    else echo "FAIL: data/$f is not the rendering of $svg (run tools/make-icons.sh)"; status=1; fi
done
exit "$status"
