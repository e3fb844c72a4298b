#!/bin/bash
# The Windows installer, built from the build's velmo.exe, under Wine on the
# display in $DISPLAY: its pages in English or Czech after the system's
# language and without a licence page, a silent install into Program Files,
# the Start-menu entry opened as a user opens it, the finish page starting
# Velmo, and the uninstaller, which removes the program and its entries and
# leaves the user's settings.
#
#   package_test.sh BUILD VELMO_EXE BOXTEXT_EXE
set -u
build=$1 velmo=$2 boxtext=$3
here=$(dirname "$0")
. "$here/wine_env.sh"
. "$here/../checks.sh"
rm -f "$build"/velmo-*-win64.exe
(cd "$build" && cpack -G NSIS >cpack.log 2>&1) || { echo "FAIL: cpack -G NSIS"; tail -n 20 "$build/cpack.log"; exit 1; }
installer=$(ls "$build"/velmo-*-win64.exe 2>/dev/null | head -n 1)
[ -n "$installer" ] || { echo "FAIL: no installer in $build"; exit 1; }
work=$(mktemp -d)
pids=()
end_test() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    wine_stop
    rm -rf "$work"
}
wine_start "$build" || exit 1
trap end_test EXIT
trap "exit 1" TERM INT

drive_c=$WINEPREFIX/drive_c
installed=$drive_c/Program\ Files/Velmo
start_menu_entries() {   # the Start-menu folder's entries
    find "$drive_c" -path '*Start Menu/Programs/Velmo/*' -name '*.lnk' 2>/dev/null
}
window_of() {   # window_of TITLE: a visible window of that title within 15 s
    local wid
    for _ in $(seq 150); do
        wid=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
        [ -n "$wid" ] && { echo "$wid"; return 0; }
        sleep 0.1
    done
    return 1
}
panel_opens() {   # the panel's window comes up, and closes on request
    local wid
    wid=$(window_of '^Velmo$') || return 1
    wmctrl -i -c "$(printf 0x%x "$wid")"
    for _ in $(seq 100); do
        [ -z "$(xdotool search --onlyvisible --name '^Velmo$' 2>/dev/null)" ] && return 0
        sleep 0.1
    done
    echo "   the panel did not close"
    return 1
}
page_shows() {   # page_shows CAPTION TEXT: the installer's page shows TEXT within 15 s
    for _ in $(seq 50); do
        wine "$boxtext" --all "$1" 2>/dev/null | tr -d '\r' >"$work/page"
        grep -qF "$2" "$work/page" && { cat "$work/page" >>"$work/pages"; return 0; }
        sleep 0.2
    done
    echo "   the page shows:"; sed 's/^/     /' "$work/page"
    return 1
}
next_page() {   # next_page WID: Return, as a user takes the page's default button
    xdotool windowactivate --sync "$1" 2>/dev/null
    xdotool key --clearmodifiers Return
}
uninstaller_runs() {   # the uninstaller's copy of itself (~nsuN.tmp\Un.exe) runs in this prefix
    local pid
    for pid in $(pgrep -f 'Un\.exe /S _\?='); do
        tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && return 0
    done
    return 1
}
uninstall() {
    # Uninstall.exe starts a copy of itself, which does the work, and ends.
    timeout 60 wine "$installed/Uninstall.exe" /S || return 1
    for _ in $(seq 300); do uninstaller_runs || return 0; sleep 0.1; done
    echo "   the uninstaller still runs after 30 s"
    return 1
}
rm -rf "$installed"

# --- the pages in English on an English system ------------------------------

LC_ALL=C wine "$installer" &
pids+=($!)
check "on an English system the installer is \"Velmo Setup\"" window_of '^Velmo Setup' >/dev/null
check "and greets in English" page_shows "Velmo Setup" "Welcome to Velmo Setup"
kill "${pids[-1]}" 2>/dev/null
wait "${pids[-1]}" 2>/dev/null

# --- a silent install, the Start-menu entry ---------------------------------

check "the installer runs silently" timeout 60 wine "$installer" /S
check "velmo.exe is installed in Program Files" cmp -s "$installed/velmo.exe" "$velmo"
entry=$(start_menu_entries | grep '/Velmo.lnk$' | head -n 1)
check "the Start menu has a Velmo entry" test -n "$entry"
wine start /unix "$entry"
check "opening the Start-menu entry starts the panel" panel_opens

# --- the uninstaller --------------------------------------------------------

appdata=$(winepath -u "$(wine cmd /c echo '%APPDATA%' 2>/dev/null | tr -d '\r')" 2>/dev/null)
settings=$appdata/Velmo/settings.ini
mkdir -p "$(dirname "$settings")"
echo "; the user's own" >"$settings"
check "the uninstaller runs silently" uninstall
check "and removes the program" test ! -e "$installed/velmo.exe"
check "and the Start-menu entries" test -z "$(start_menu_entries)"
check "and leaves the user's settings in %APPDATA%\\Velmo" grep -qx "; the user's own" "$settings"
rm -rf "$(dirname "$settings")"

# --- the pages in Czech on a Czech system, and the finish page --------------

LC_ALL=cs_CZ.UTF-8 wine "$installer" &
pids+=($!)
caption="Instalace Velmo"
setup=$(window_of "^$caption")
check "on a Czech system the installer is \"$caption\"" test -n "$setup"
if [ -n "$setup" ]; then
    check "it greets in Czech" page_shows "$caption" "Vítejte v průvodci instalace programu Velmo"
    next_page "$setup"
    check "then asks for the folder" page_shows "$caption" "Volba umístění instalace"
    next_page "$setup"
    check "then for the Start-menu folder" page_shows "$caption" "Volba složky v Nabídce Start"
    next_page "$setup"
    check "the finish page offers to start Velmo" page_shows "$caption" "&Spustit program Velmo"
    check "no page is a licence page" bash -c "! grep -qi 'licen' '$work/pages'"
    next_page "$setup"
    check "finishing starts the panel" panel_opens
    check "and the Czech install removes again" uninstall
fi
checks_done
