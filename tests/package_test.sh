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

contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/velmo ./usr/bin/velmo-house ./usr/share/applications/velmo.desktop; do
    check "it holds $f" grep -q " $f\$" <<<"$contents"
done
check "it holds no tests" bash -c "! grep -q test <<<'$contents'"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
check "it depends on the wxWidgets GTK library it links" grep -q 'libwxgtk3.2-1' <<<"$depends"
check "it depends on GTK 3" grep -q 'libgtk-3-0' <<<"$depends"
check "it depends on the C library" grep -q 'libc6' <<<"$depends"

dpkg-deb -x "$deb" "$work/root"
check "the desktop entry is valid" desktop-file-validate "$work/root/usr/share/applications/velmo.desktop"
check "the packaged velmo-house runs" "$work/root/usr/bin/velmo-house" --help

checks_done
