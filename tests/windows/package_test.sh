#!/bin/bash
# The Windows installer, built from the build's velmo.exe, installed and
# uninstalled silently under Wine: the program lands in Program Files with a
# Start-menu entry, and goes again.
#
#   package_test.sh BUILD VELMO_EXE
set -u
build=$1 velmo=$2
here=$(dirname "$0")
. "$here/wine_env.sh"
. "$here/../checks.sh"
rm -f "$build"/velmo-*-win64.exe
(cd "$build" && cpack -G NSIS >cpack.log 2>&1) || { echo "FAIL: cpack -G NSIS"; tail -n 20 "$build/cpack.log"; exit 1; }
installer=$(ls "$build"/velmo-*-win64.exe 2>/dev/null | head -n 1)
[ -n "$installer" ] || { echo "FAIL: no installer in $build"; exit 1; }
wine_start "$build" || exit 1
trap wine_stop EXIT
trap "exit 1" TERM INT

drive_c=$WINEPREFIX/drive_c
installed=$drive_c/Program\ Files/Velmo
start_menu_entries() {
    find "$drive_c" -path '*Start Menu/Programs/Velmo/*' -name 'Velmo.lnk' 2>/dev/null
}
rm -rf "$installed"
check "the installer runs silently" timeout 60 wine "$installer" /S
check "velmo.exe is installed in Program Files" cmp -s "$(find "$installed" -name velmo.exe | head -n 1)" "$velmo"
check "the Start menu has a Velmo entry" test -n "$(start_menu_entries)"
check "the uninstaller runs silently" timeout 60 wine "$installed/Uninstall.exe" /S
for _ in $(seq 100); do [ -e "$installed/Uninstall.exe" ] || break; sleep 0.1; done
check "and removes the program" test -z "$(find "$installed" -name velmo.exe 2>/dev/null)"
check "and the Start-menu entry" test -z "$(start_menu_entries)"
checks_done
