#!/bin/bash
# The Windows installer, built from the build's velmo.exe and velmo.com, under
# Wine on the display in $DISPLAY: the version resources of the programs and
# of the installer, its pages in English or Czech after the system's language
# with Velmo's own branding line and without a licence page, a silent install
# into Program Files, the Apps entry, the Start-menu entries (named in the
# installer's language) opened as a user opens them, the upgrades (an older
# version replaced, the same one again, a cancelled one, and an older one
# over a newer one, which asks first, a reinstall in the other language,
# which leaves only its own Start-menu entries), the pictures on the pages,
# made from the icon, the finish page starting Velmo, and
# the uninstaller, which removes the program, its entries and its registry
# keys and leaves the user's settings.
#
#   package_test.sh BUILD VELMO_EXE BOXTEXT_EXE VELMO_COM VERSIONINFO_EXE VERSION
set -u
build=$1 velmo=$2 boxtext=$3 console=$4 versioninfo=$5 version=$6
here=$(dirname "$0")
. "$here/wine_env.sh"
. "$here/../checks.sh"
rm -f "$build"/velmo-*-win64.exe
(cd "$build" && cpack -G NSIS >cpack.log 2>&1) || { echo "FAIL: cpack -G NSIS"; tail -n 20 "$build/cpack.log"; exit 1; }
installer=$(ls "$build"/velmo-*-win64.exe 2>/dev/null | head -n 1)
[ -n "$installer" ] || { echo "FAIL: no installer in $build"; exit 1; }
nsis_project=$build/_CPack_Packages/win64/NSIS/project.nsi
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
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmo'
start_menu_entries() {   # the Start-menu folder's entries
    find "$drive_c" -path '*Start Menu/Programs/Velmo/*' -name '*.lnk' 2>/dev/null
}
entry_names() {   # the names of the Start-menu folder's entries, sorted, on one line
    start_menu_entries | sed 's|.*/||' | sort | paste -sd '|'
}
# window_of TITLE (wine_env.sh): a visible window of that title within 15 s.
panel_opens() {   # the panel's window comes up, and closes on request
    local wid
    wid=$(window_of '^Velmo$') || return 1
    wmctrl -i -c "$(printf 0x%x "$wid")"
    wait_until 10 panel_closed && return 0
    echo "   the panel did not close"
    return 1
}
panel_closed() { [ -z "$(xdotool search --onlyvisible --name '^Velmo$' 2>/dev/null)" ]; }
entry_opens() {   # opening the Start-menu entry Velmo, as a user does, starts the panel
    local entry
    entry=$(start_menu_entries | grep '/Velmo.lnk$' | head -n 1)
    [ -n "$entry" ] || { echo "   no Velmo entry in the Start menu"; return 1; }
    wine start /unix "$entry"
    panel_opens
}
page_has() {   # page_has CAPTION TEXT: the page's texts, in $work/page, hold TEXT
    wine "$boxtext" --all "$1" 2>/dev/null | tr -d '\r' >"$work/page"
    grep -qF "$2" "$work/page"
}
page_shows() {   # page_shows CAPTION TEXT: the installer's page shows TEXT within 20 s
    wait_until 20 page_has "$1" "$2" && { cat "$work/page" >>"$work/pages"; return 0; }
    echo "   the page shows:"; sed 's/^/     /' "$work/page"
    return 1
}
next_page() {   # next_page WID: Return, as a user takes the page's default button
    xdotool windowactivate --sync "$1" 2>/dev/null
    xdotool key --clearmodifiers Return
}
job_ended() { ! kill -0 "$1" 2>/dev/null; }   # job_ended PID
installer_ends() {   # installer_ends PID: the installer started as job PID ends within 30 s
    wait_until 30 job_ended "$1" && { wait "$1" 2>/dev/null; return 0; }
}
uninstaller_runs() {   # the uninstaller's copy of itself (~nsuN.tmp\Un.exe) runs in this prefix
    local pid
    for pid in $(pgrep -f 'Un\.exe /S _\?='); do
        tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && return 0
    done
    return 1
}
uninstaller_gone() { ! uninstaller_runs; }
uninstall() {
    # Uninstall.exe starts a copy of itself, which does the work, and ends.
    timeout 60 wine "$installed/Uninstall.exe" /S || return 1
    wait_until 30 uninstaller_gone && return 0
    echo "   the uninstaller still runs after 30 s"
    return 1
}
reg_value() {   # reg_value NAME: the value NAME of the Apps entry, as "TYPE VALUE"
    wine reg query "$uninstall_key" /v "$1" 2>/dev/null | tr -d '\r' |
        awk -v name="$1" '$1 == name { $1 = ""; sub(/^ +/, ""); print }'
}
no_key() {   # no_key KEY: the registry has no such key
    ! wine reg query "$1" >/dev/null 2>&1
}
no_velmo_keys() {   # neither the Apps entry nor a key of Velmo's, the machine's or the user's
    no_key "$uninstall_key" && no_key 'HKLM\Software\Velmo' && no_key 'HKCU\Software\Velmo'
}
field() {   # field FILE NAME: the value NAME of FILE's version resource
    wine "$versioninfo" "$(winepath -w "$1" 2>/dev/null)" 2>/dev/null | tr -d '\r' | sed -n "s/^$2=//p"
}
installed_runs() {   # both programs installed are this build's, and velmo.com runs from cmd
    cmp -s "$installed/velmo.exe" "$velmo" && cmp -s "$installed/velmo.com" "$console" &&
        [ "$(cd "$installed" && timeout 60 wine cmd /c velmo --version 2>/dev/null | tr -d '\r')" = "velmo $version" ]
}
rm -rf "$installed"

# --- the version resources ----------------------------------------------------

# What Properties, Details shows: the product, a description in Czech, the
# version and the copyright; the same version in the fixed part.
while IFS='|' read -r file description; do
    name=$(basename "$file")
    check "$name: the product is Velmo" test "$(field "$file" ProductName)" = Velmo
    check "$name: it is described in Czech as \"$description\"" test "$(field "$file" FileDescription)" = "$description"
    check "$name: its file and product version are $version" \
        test "$(field "$file" FileVersion) $(field "$file" ProductVersion)" = "$version $version"
    check "$name: and so is its fixed version" test "$(field "$file" FixedFileVersion)" = "$version.0"
    copyright=$(field "$file" LegalCopyright)
    check "$name: its copyright is Velmo's developers' (\"$copyright\")" \
        grep -qxE "Copyright © 20[0-9]{2} Velmo developers" <<<"$copyright"
done <<END
$velmo|Ovládací panel modelu domu
$console|Velmo pro příkazový řádek
$installer|Instalace programu Velmo
END

# --- Velmo's own pictures on the pages --------------------------------------

# picture NAME: the file the installer's project names as its picture NAME
picture() { sed -n "s/^ *!define $1 \"\(.*\)\"\$/\1/p" "$nsis_project" | head -n 1; }
# bitmap_is FILE WIDTH HEIGHT COLOUR: a 24-bit BMP of that size, which NSIS
# shows as it is, whose bottom-left pixel (its background) is COLOUR (rrggbb)
bitmap_is() {
    python3 - "$@" <<'END'
import struct, sys
name, width, height, colour = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
data = open(name, "rb").read()
offset, = struct.unpack_from("<I", data, 10)
w, h, planes, bits = struct.unpack_from("<iiHH", data, 18)
first = data[offset:offset + 3][::-1].hex()
print(f"   {name}: {data[:2]!r} {w} x {h}, {bits} bits, background {first}")
sys.exit(0 if data[:2] == b"BM" and (w, h, bits) == (width, height, 24) and first == colour else 1)
END
}
header=$(picture MUI_HEADERIMAGE_BITMAP)
side=$(picture MUI_WELCOMEFINISHPAGE_BITMAP)
check "the pages' header is a picture of Velmo's ($header)" test -f "$build/installer-images/header.bmp" -a \
    "$header" = "$build/installer-images/header.bmp"
check "made from the icon: 150 x 57, the icon on white" bitmap_is "$header" 150 57 ffffff
check "the welcome and finish pages' side too ($side)" test "$side" = "$build/installer-images/side.bmp"
check "made from the icon: 164 x 314, on the colour of its door" bitmap_is "$side" 164 314 fff3bf
check "and the uninstaller's" test -n "$side" -a "$(picture MUI_UNWELCOMEFINISHPAGE_BITMAP)" = "$side"
check "the header stands at the right, beside the pages' titles" grep -q '^ *!define MUI_HEADERIMAGE_RIGHT' "$nsis_project"

# --- the pages in English on an English system ------------------------------

LC_ALL=C wine "$installer" &
pids+=($!)
check "on an English system the installer is \"Velmo Setup\"" window_of '^Velmo Setup' >/dev/null
check "and greets in English" page_shows "Velmo Setup" "Welcome to Velmo Setup"
next_page "$(window_of '^Velmo Setup')"
# The welcome page covers the whole window; the next one has the foot.
check "then asks for the folder" page_shows "Velmo Setup" "Choose Install Location"
check "its branding line is Velmo's" grep -q "^Velmo $version" "$work/page"
check "and not the installer tool's" bash -c "! grep -qi 'nullsoft' '$work/page'"
kill "${pids[-1]}" 2>/dev/null
wait "${pids[-1]}" 2>/dev/null

# --- an older version, and this one over it ---------------------------------

old=0.0.1
(cd "$build" && cpack -G NSIS -B "$work/old" -D CPACK_PACKAGE_VERSION=$old -D CPACK_PACKAGE_VERSION_MAJOR=0 \
    -D CPACK_PACKAGE_VERSION_MINOR=0 -D CPACK_PACKAGE_VERSION_PATCH=1 -D CPACK_PACKAGE_FILE_NAME=velmo-$old-win64 \
    >"$work/cpack-old.log" 2>&1) || { echo "FAIL: the installer of $old"; tail -n 20 "$work/cpack-old.log"; exit 1; }
old_installer=$work/old/velmo-$old-win64.exe
check "the installer of $old runs silently" timeout 60 wine "$old_installer" /S
check "the Apps entry says $old" test "$(reg_value DisplayVersion)" = "REG_SZ $old"

appdata=$(winepath -u "$(wine cmd /c echo '%APPDATA%' 2>/dev/null | tr -d '\r')" 2>/dev/null)
settings=$appdata/Velmo/settings.ini
mkdir -p "$(dirname "$settings")"
# The user's own settings: COM 3 chosen, the defaults otherwise (so that the
# panel's title is "Velmo").
{
    printf 'version = 1\n[general]\nport = 3\nhouse = defaults\n'
    for n in 1 2 3 4 5 6 7; do
        printf '[actuator%d]\ndelay = 0\nduration = -1\nsensor = 4\nrange_from = 20\nrange_to = 25\n' "$n"
    done
} >"$settings"
cp "$settings" "$work/settings.ini"
settings_kept() { cmp -s "$settings" "$work/settings.ini"; }

# Over an older version nothing asks before the pages (a silent run would
# take a question's default without a word).
LC_ALL=C wine "$installer" &
pids+=($!)
check "over $old the installer opens on its welcome page, no question before" \
    page_shows "Velmo Setup" "Welcome to Velmo Setup"
kill "${pids[-1]}" 2>/dev/null
wait "${pids[-1]}" 2>/dev/null
check "$version installs silently over $old" timeout 60 wine "$installer" /S
check "both programs are this build's, and velmo.com runs from cmd" installed_runs
check "the Apps entry says $version" test "$(reg_value DisplayVersion)" = "REG_SZ $version"
check "and names the publisher" test "$(reg_value Publisher)" = "REG_SZ Velmo developers"
check "and the icon" test "$(reg_value DisplayIcon)" = 'REG_SZ C:\Program Files\Velmo\velmo.exe'
size=$(reg_value EstimatedSize)
kib=$(du -sk "$installed" | cut -f 1)
size_fits() {   # the size in KiB, within 10% of what the folder holds
    [[ $size == 'REG_DWORD 0x'* ]] || return 1
    local n=$((${size#REG_DWORD }))
    [ $((n * 10)) -ge $((kib * 9)) ] && [ $((n * 10)) -le $((kib * 11)) ]
}
check "and the size ($size; the folder holds $kib KiB)" size_fits
check "the Start-menu entries are Velmo and its uninstaller, in English ($(entry_names))" \
    test "$(entry_names)" = "Uninstall Velmo.lnk|Velmo.lnk"
check "opening the Start-menu entry starts the panel" entry_opens
check "the user's settings are kept" settings_kept

# --- the same version again: cancelled, then silently -----------------------

LC_ALL=C wine "$installer" &
pid=$!
pids+=($pid)
setup=$(window_of '^Velmo Setup$')
check "over the same version the installer opens on its welcome page" page_shows "Velmo Setup" "Welcome to Velmo Setup"
next_page "$setup"
check "then asks for the folder" page_shows "Velmo Setup" "Choose Install Location"
# Cancel (Escape), and Yes, the default, to the question whether to quit.
xdotool windowactivate --sync "$setup" 2>/dev/null
xdotool key --clearmodifiers Escape
check "cancelling asks whether to quit" page_shows "Velmo Setup" "Are you sure you want to quit Velmo Setup?"
xdotool key --clearmodifiers Return
check "and then the installer ends" installer_ends "$pid"
check "the cancelled upgrade leaves both programs, and velmo.com runs" installed_runs
check "and the Apps entry" test "$(reg_value DisplayVersion)" = "REG_SZ $version"
check "and the Start-menu entries ($(entry_names))" test "$(entry_names)" = "Uninstall Velmo.lnk|Velmo.lnk"
check "and Velmo starts from the Start menu" entry_opens
check "the same version installs silently over itself" timeout 60 wine "$installer" /S
check "both programs are there, and velmo.com runs" installed_runs
check "the Apps entry says $version" test "$(reg_value DisplayVersion)" = "REG_SZ $version"
check "Velmo starts from the Start menu" entry_opens
check "the user's settings are kept" settings_kept

# --- an older version over this one asks first ------------------------------

timeout 60 wine "$old_installer" /S
status=$?
check "silently, $old over $version refuses (status $status)" test "$status" != 0
check "and $version stays" test "$(reg_value DisplayVersion)" = "REG_SZ $version"
LC_ALL=C wine "$old_installer" &
pid=$!
pids+=($pid)
check "run by a user, it asks first" page_shows "Velmo Setup" "A newer version of Velmo is installed: $version."
check "whether to replace it" grep -qF "Do you want to replace it with the older version $old?" "$work/page"
box=$(window_of '^Velmo Setup$')
xdotool windowactivate --sync "$box" 2>/dev/null
xdotool key --clearmodifiers Return
check "No (the default) ends the installer" installer_ends "$pid"
check "and leaves $version as it was" installed_runs
check "and its Apps entry" test "$(reg_value DisplayVersion)" = "REG_SZ $version"

# --- a reinstall in the other language --------------------------------------

# Each language names the uninstaller's entry in its own words; the other
# language's entry goes, as the uninstaller would remove it.
check "a Czech install over the English one runs silently" env LC_ALL=cs_CZ.UTF-8 timeout 60 wine "$installer" /S
check "and leaves only the Czech Start-menu entries ($(entry_names))" \
    test "$(entry_names)" = "Odinstalovat Velmo.lnk|Velmo.lnk"
check "an English install over the Czech one runs silently" env LC_ALL=C timeout 60 wine "$installer" /S
check "and leaves only the English ones ($(entry_names))" test "$(entry_names)" = "Uninstall Velmo.lnk|Velmo.lnk"
check "both programs are there, and velmo.com runs" installed_runs

# --- the uninstaller --------------------------------------------------------

check "the uninstaller runs silently" uninstall
check "and removes the program" test ! -e "$installed/velmo.exe"
check "and velmo.com" test ! -e "$installed/velmo.com"
check "and the Start-menu entries" test -z "$(start_menu_entries)"
check "and leaves the user's settings in %APPDATA%\\Velmo" settings_kept
check "and no key of Velmo in the registry" no_velmo_keys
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
    check "the Start-menu entries are Velmo and \"Odinstalovat Velmo\" ($(entry_names))" \
        test "$(entry_names)" = "Odinstalovat Velmo.lnk|Velmo.lnk"
    check "and the Czech install removes again" uninstall
    check "with its Start-menu entries" test -z "$(start_menu_entries)"
    check "and its registry keys" no_velmo_keys
fi
checks_done
