#!/bin/bash
# velmo.com, the console companion of velmo.exe, as cmd runs it for `velmo`
# (wine cmd /c), on the display in $DISPLAY: --version, --help and --upload
# write into the console and end with their exit status, which cmd hands
# on; `velmo` alone starts the window (velmo.exe beside it) and returns at
# once. velmo-house of the Linux build is the house on COM 1.
# Then the user guide's cmd lines for velmo.com, as written, from a prompt on
# another drive than the installed folder's.
#
#   console_test.sh BUILD VELMO_COM VELMO_HOUSE VERSION GUIDE
set -u
build=$1 console=$2 house=$3 version=$4 guide=$5
here=$(dirname "$0")
. "$here/wine_env.sh"
wine_test_begin "$build" "$house"
. "$here/../checks.sh"
folder=$(dirname "$console")
[ -f "$folder/velmo.exe" ] || { echo "FAIL: no velmo.exe beside $console"; exit 1; }

wine_map_ports "COM1 $work/com1" || exit 1
house_link=$work/com1
start_house house || exit 1

run() {   # run NAME COMMAND: `cmd /c COMMAND` in velmo.com's folder; $status, $work/NAME.out and .err
    local name=$1; shift
    (cd "$folder" && timeout 60 wine cmd /c "$@") >"$work/$name.out" 2>"$work/$name.err"
    status=$?
    sed -i 's/\r$//' "$work/$name.out" "$work/$name.err"
}
profile=$(winepath -w "$work/profile.ini")

run version "velmo --version"
check "velmo --version: status 0 (got $status)" test "$status" = 0
check "it prints \"velmo $version\" into the console" grep -qx "velmo $version" "$work/version.out"

run help "velmo --help"
check "velmo --help: status 0 (got $status)" test "$status" = 0
check "it lists --upload" grep -q -- "--upload" "$work/help.out"
check "and names --settings' value FILE" grep -q -- "--settings=FILE" "$work/help.out"

run bogus "velmo --bogus"
check "velmo --bogus: status 2 (got $status)" test "$status" = 2
check "it says so on standard error" grep -q "^velmo: " "$work/bogus.err"

run sent "velmo --upload --defaults"
check "velmo --upload: status 0 (got $status: $(cat "$work/sent.err"))" test "$status" = 0
check "the house decoded the upload" wait_uploads house 1
check "byte for byte the default message" cmp -s "$work/house.raw" <(expected_message)

# cmd's own %ERRORLEVEL% after velmo, as a script reads it.
run missing "velmo --upload --port 4"
check "velmo --upload --port 4 (no such port): status 1 (got $status)" test "$status" = 1
run errorlevel "velmo --upload --port 4 & if errorlevel 2 (echo errorlevel 2+) else if errorlevel 1 (echo errorlevel 1) else (echo errorlevel 0)"
check "cmd's ERRORLEVEL after it is 1" grep -qx "errorlevel 1" "$work/errorlevel.out"
check "the failure's line names the port and the reason" \
    test "$(sed -n 1p "$work/missing.err")" = "velmo: COM 4 (COM4): open: File not found (error 2)"
check "then, on the next line, the remedy that the box gives, in Czech" \
    grep -qx "velmo: Port nebyl nalezen: zařízení neexistuje\. .*Správce zařízení.*" <(sed -n 2p "$work/missing.err")

# `velmo` alone: the window is velmo.exe's, and cmd has its prompt back at once.
run window "velmo --settings $profile"
check "velmo (the window): status 0 (got $status: $(cat "$work/window.err"))" test "$status" = 0
# Its title names the settings file.
wid=$(window_of '^Velmo( |$)')
check "the panel's window comes up after cmd has returned" test -n "$wid"
exe_runs() { pgrep -f "velmo\\.exe.*$(basename "$work")" >/dev/null; }
check "and it is velmo.exe's" exe_runs
[ -z "$wid" ] || wmctrl -i -c "$(printf 0x%x "$wid")"
exe_ended() { ! exe_runs; }
wait_until 10 exe_ended
check "the panel closes on request" exe_ended

# --- the user guide's cmd lines, as written, from another drive -------------

# The block of the guide's section on velmo.com: into the installed folder,
# an upload over COM 3, its ERRORLEVEL, and an upload of a profile in
# %USERPROFILE%\domky (which remembers COM 3).
lines=$(awk '/^### .*velmo\.com$/ { found = 1 }
             found && /^```/ { if (inside) exit; inside = 1; next }
             inside { print }' "$guide")
check "the guide's lines go into the installed folder, drive and all" \
    grep -qxF 'cd /d "C:\Program Files\Velmo"' <<<"$lines"
# The installed folder, for these lines only (one there before is put back).
program_files=$WINEPREFIX/drive_c/Program\ Files/Velmo
[ ! -e "$program_files" ] || mv "$program_files" "$work/installed-before"
put_back() {
    rm -rf "$program_files" "${profiles:-}"
    [ "$(readlink "$WINEPREFIX/dosdevices/com3")" != "$work/com1" ] || rm -f "$WINEPREFIX/dosdevices/com3"
    [ ! -e "$work/installed-before" ] || mv "$work/installed-before" "$program_files"
    wine_test_end
}
trap put_back EXIT
mkdir -p "$program_files"
cp "$console" "$folder/velmo.exe" "$program_files/"
userprofile=$(winepath -u "$(wine cmd /c echo %USERPROFILE% 2>/dev/null | tr -d '\r')" 2>/dev/null)
[ -d "$userprofile" ] || { echo "FAIL: no %USERPROFILE% folder in the prefix ($userprofile)"; exit 1; }
profiles=$userprofile/domky
mkdir -p "$profiles"
{
    printf 'version = 1\n[general]\nport = 3\nhouse = defaults\n'
    for n in 1 2 3 4 5 6 7; do
        printf '[actuator%d]\ndelay = 0\nduration = -1\nsensor = 4\nrange_from = 20\nrange_to = 25\n' "$n"
    done
} >"$profiles/chata.ini"
lines_run() {   # lines_run NAME LINES: LINES as a batch file that cmd runs from $work, on drive Z:
    printf '%s\r\n' "$2" >"$work/$1.bat"
    (cd "$work" && timeout 60 wine cmd /c "$1.bat") >"$work/$1.out" 2>"$work/$1.err"
    status=$?
    sed -i 's/\r$//' "$work/$1.out" "$work/$1.err"
}
# COM 3 is the house too, for this session only: its link, which the mount
# manager writes only when a session starts, and no registry entry that
# would move the machine's own ports in the other tests' sessions.
ln -sfn "$work/com1" "$WINEPREFIX/dosdevices/com3"
check "Wine's COM 3 is the house for the guide's lines" test "$(readlink "$WINEPREFIX/dosdevices/com3")" = "$work/com1"
drive=$(cd "$work" && wine cmd /c cd 2>/dev/null | tr -d '\r')
check "cmd's prompt is on another drive than C: ($drive)" grep -q '^[D-Z]:' <<<"$drive"

# Without /d, cd changes C:'s folder and leaves cmd on its own drive.
before=$(uploads_in house)
lines_run plain-cd "$(sed 's|^cd /d |cd |' <<<"$lines")"
check "with a plain cd, velmo is not found there: ERRORLEVEL 9009 ($(head -c 300 "$work/plain-cd.out"))" \
    grep -qx 9009 "$work/plain-cd.out"
check "and nothing reaches the house" test "$(uploads_in house)" = "$before"
check "and the lines say so" grep -qx 'the house did not get it' "$work/plain-cd.out"

lines_run guide "$lines"
check "the guide's lines as written: status 0 (got $status: $(head -c 300 "$work/guide.err"))" test "$status" = 0
check "the upload over COM 3 reached the house, and so did the profile's" wait_uploads house $((before + 2))
check "the ERRORLEVEL echoed is 0 ($(tr '\n' '|' <"$work/guide.out"))" grep -qx 0 "$work/guide.out"
check "and the profile's upload did not fail" bash -c "! grep -qx 'the house did not get it' '$work/guide.out'"
checks_done
