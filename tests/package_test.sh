#!/bin/bash
# Builds the Debian package and checks what it holds.
set -u
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/checks.sh"

(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=$(ls "$work"/velmo_*.deb 2>/dev/null | head -n 1)
check "a .deb was built" test -f "$deb"
[ -f "$deb" ] || exit 1
echo "package: $(basename "$deb")"

check "apt would install it: its dependencies resolve" \
    bash -c "apt-get install --simulate -q '$deb' >'$work/apt.log' 2>&1 || { cat '$work/apt.log'; false; }"

# This release's lintian, with Debian's own profile: no error, no warning, and
# none of the notes on hardening, the menu's icon or spelling.
lintian --profile debian --display-info --tag-display-limit 0 --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1
lintian_status=$?
sed 's/^/   lintian: /' "$work/lintian.log"
check "lintian passes it (status $lintian_status)" test "$lintian_status" = 0
check "lintian finds no error" bash -c "! grep -q '^E: ' '$work/lintian.log'"
check "lintian finds no warning" bash -c "! grep -q '^W: ' '$work/lintian.log'"
check "nor a note on hardening, the icon or spelling" \
    bash -c "! grep -E '^I: .*(hardening-|desktop-entry-lacks-icon|spelling-error)' '$work/lintian.log'"

contents=$(dpkg-deb -c "$deb")
man=./usr/share/man/man1
for f in ./usr/bin/velmo ./usr/bin/velmo-house ./usr/libexec/velmo/velmo-window ./usr/share/applications/velmo.desktop \
         $man/velmo.1.gz $man/velmo-house.1.gz ./usr/share/doc/velmo/copyright ./usr/share/doc/velmo/changelog.gz \
         ./usr/share/icons/hicolor/scalable/apps/velmo.svg; do
    check "it holds $f" grep -q " $f\$" <<<"$contents"
done
check "it holds no tests" bash -c "! grep -q test <<<'$contents'"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
check "it depends on the wxWidgets GTK library it links" grep -q 'libwxgtk3.2-1' <<<"$depends"
check "it depends on GTK 3" grep -q 'libgtk-3-0' <<<"$depends"
check "it depends on the C library" grep -q 'libc6' <<<"$depends"
# The names of this release's libraries (libwxgtk3.2-1t64 on Debian 13,
# libwxgtk3.2-1 on 12): of each dependency, a package installed here.
installed() {   # installed "PACKAGE (VERSION) | PACKAGE ...": one of them is installed
    local alternative
    for alternative in $(tr '|' '\n' <<<"$1" | sed 's/(.*//; s/:.*//; s/[[:space:]]//g'); do
        dpkg-query -W -f='${Status}' "$alternative" 2>/dev/null | grep -q 'install ok installed' && return 0
    done
    return 1
}
while IFS= read -r dependency; do
    [ -n "${dependency// /}" ] || continue
    check "it depends on ${dependency# }, of this release, installed here" installed "$dependency"
done < <(tr ',' '\n' <<<"$depends")

dpkg-deb -x "$deb" "$work/root"
root=$work/root
check "the desktop entry is valid" desktop-file-validate "$root/usr/share/applications/velmo.desktop"
check "the desktop entry names the icon" grep -qx 'Icon=velmo' "$root/usr/share/applications/velmo.desktop"
for key in Name GenericName Comment; do
    check "the desktop entry has $key[cs]" grep -q "^$key\\[cs\\]=." "$root/usr/share/applications/velmo.desktop"
done
for size in 48 64 128 256; do
    icon=$root/usr/share/icons/hicolor/${size}x$size/apps/velmo.png
    check "the ${size}x$size icon is a $size x $size PNG" bash -c "file '$icon' | grep -q 'PNG image data, $size x $size,'"
done
check "the scalable icon is an SVG" bash -c "file '$root/usr/share/icons/hicolor/scalable/apps/velmo.svg' | grep -q 'SVG'"
check "the PNGs and the Windows icon are the renderings of the SVG" "$(dirname "$0")/../tools/make-icons.sh" --check
for page in velmo velmo-house; do
    check "the manual page of $page names its options" \
        bash -c "zcat '$root/usr/share/man/man1/$page.1.gz' | grep -q '^\\.SH OPTIONS'"
    check "the packaged $page is stripped" bash -c "file '$root/usr/bin/$page' | grep -q ', stripped'"
done
check "velmo is a position-independent executable" bash -c "file '$root/usr/bin/velmo' | grep -q 'pie executable'"
check "the packaged velmo-window is stripped" bash -c "file '$root/usr/libexec/velmo/velmo-window' | grep -q ', stripped'"
check "velmo-window is a position-independent executable" \
    bash -c "file '$root/usr/libexec/velmo/velmo-window' | grep -q 'pie executable'"
check "the packaged velmo links no toolkit" bash -c "! readelf -d '$root/usr/bin/velmo' | grep -E 'NEEDED.*(libwx|libgtk|libgdk)'"
check "the packaged velmo-house runs" "$root/usr/bin/velmo-house" --help

checks_done
