#!/bin/bash
# velmo.exe end to end under Wine, on the display in $DISPLAY, driven with
# real X input events; velmo-house of the Linux build is the house, reached
# through COM 1, which the Wine registry maps to the house's pseudo-terminal.
#
#   e2e_test.sh BUILD VELMO_EXE BOXTEXT_EXE VELMO_HOUSE
set -u
build=$1 velmo=$2 boxtext=$3 house=$4
here=$(dirname "$0")
. "$here/wine_env.sh"
wine_test_begin "$build" "$house"
. "$here/../checks.sh"

# The message as the house must get it (checks.sh); the layout from the
# panel's own table, by velmo-facts of the Linux build (panel_input.sh).
facts=$(dirname "$house")/velmo-facts
message_length=$(expected_message | wc -c)
block_length=${#default_block}

# --- Wine, with COM 1 at the house and COM 2 at a device that is not there --

# A link left from an earlier session, as Wine makes one for the machine's
# own UART, does not win over the mapping.
ln -sfn /dev/ttyS0 "$WINEPREFIX/dosdevices/com1"
wine_map_ports "COM1 $work/com1" "COM2 $work/missing" || exit 1
check "Wine's COM 1 is the house's link before the first upload" \
    test "$(readlink "$WINEPREFIX/dosdevices/com1")" = "$work/com1"
own_ports() { for link in "$WINEPREFIX"/dosdevices/com*; do readlink "$link"; done | grep '^/dev/'; }
check "no COM port stands for one of the machine's own serial devices" test -z "$(own_ports)"

# --- the house --------------------------------------------------------------

# start_house NAME, stop_house, uploads_in NAME, wait_uploads NAME COUNT
# (checks.sh): every house on COM 1, its output in $work/NAME.*.
house_link=$work/com1
port_held() {   # a process other than the house holds COM 1's device open
    local device
    device=$(readlink -f "$work/com1")
    find /proc/[0-9]*/fd -lname "$device" 2>/dev/null | grep -v "^/proc/$house_pid/" | grep -q .
}
bytes_in() { stat -c %s "$work/$1.raw" 2>/dev/null || echo 0; }

# --- the panel --------------------------------------------------------------

# Each run of the panel keeps its settings in a file of its own (--settings),
# unless own_settings is set: then it uses the user's file under %APPDATA%.
panel_runs=0
own_settings=
start_panel() {   # start_panel [ENV...]
    local options=()
    panel_runs=$((panel_runs + 1))
    [ -n "$own_settings" ] || options=(--settings "$(winepath -w "$work/settings.$panel_runs.ini")")
    env "$@" wine "$velmo" "${options[@]}" 2>>"$work/velmo.err" &
    panel=$!
    pids+=($panel)
    wid=$(window_of '^Velmo') || { echo "FAIL: no window"; cat "$work/velmo.err"; return 1; }
    # Running its message loop, and given the focus by the window manager.
    answers || { echo "FAIL: the window does not answer"; return 1; }
    wait_until 5 focused && return 0
    echo "FAIL: the window did not get the focus"
    return 1
}
focused() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$wid" ]; }
# The panel's thread answers a message: it is back in its message loop and
# has handled what came before, the X input too.
answers() { wine "$boxtext" --answers Velmo; }
# After each click and each typed text the input is handled once the panel
# answers (Wine reads X input late and says nothing when it has handled it).
input_wait=answers
. "$here/../panel_input.sh"
pick_port() {   # pick_port N: open the COM list and pick "COM N" with the keyboard
    click_on WxChoice2
    xdotool key --clearmodifiers Home
    for _ in $(seq 2 "$1"); do xdotool key --clearmodifiers Down; done
    xdotool key --clearmodifiers Return
    input_done
}
box_id() { xdotool search --onlyvisible --name '^Message$' 2>/dev/null | head -n 1; }
box_up() { box=$(box_id); [ -n "$box" ]; }   # sets $box
box_read() { wine "$boxtext" Message 2>/dev/null | tr -d "\r" >"$work/box" && grep -q ' !' "$work/box"; }
wait_box() {   # a message box comes up within 5 s; its texts go to $work/box
    wait_until 5 box_up || return 1
    box_ms=$(( ($(date +%s%N) - clicked) / 1000000 ))
    wait_until 10 box_read
    return 0
}
no_box_shown() { [ -z "$(box_id)" ]; }
answer_box() {   # close it with Return, as a user would
    xdotool windowactivate --sync "$box" 2>/dev/null
    xdotool key --clearmodifiers Return
    wait_until 5 no_box_shown
}
box_says() { grep -qxF "$1" "$work/box"; }
# Once the panel's thread answers a message, no handler holds it: an upload
# or a save has ended, and any box it showed is up. Then none may be.
no_box() { wine "$boxtext" --answers Velmo && ! wine "$boxtext" Message >/dev/null; }
# The upload's click waits for nothing: what it does is what the test waits for.
upload() { clicked=$(date +%s%N); input_wait='' click_upload; }
logged() { grep -qF "$1" "$work/velmo.err"; }
panel_ended() { ! kill -0 "$panel" 2>/dev/null; }
ended_ok() { wait_until 5 panel_ended && wait "$panel"; }   # within 5 s, with status 0
close_panel() {   # a close request, as the title bar's close button sends it
    local status request
    # Wine can miss the window manager's request on a busy machine; as a
    # user would, this tries again, and then with Alt+F4.
    for request in 1 2 3 4; do
        if [ $((request % 2)) = 1 ]; then
            wmctrl -i -c "$(printf 0x%x "$wid")"
        else
            xdotool windowactivate --sync "$wid" 2>/dev/null
            xdotool key --clearmodifiers alt+F4
        fi
        if wait_until 3 panel_ended; then
            wait "$panel"
            status=$?
            [ "$request" = 1 ] || echo "   velmo.exe closed on close request $request"
            [ "$status" = 0 ] || echo "   velmo.exe ended with status $status"
            return "$status"
        fi
    done
    echo "   velmo.exe still runs after 4 close requests"
    return 1
}

# --- the default upload -----------------------------------------------------

start_house main || exit 1
start_panel || exit 1
upload
check "the default upload arrives at the house" wait_uploads main 1
check "no box after a good upload" no_box
check "the house got exactly the default message, 197 bytes, no CR" cmp -s "$work/main.raw" <(expected_message)
check "a close request ends velmo.exe with status 0" close_panel
stop_house

# --- the settings file under %APPDATA%, a restart, --upload ----------------

titled() { [ "$(xdotool getwindowname "$wid")" = "$1" ]; }
title_is() { wait_until 5 titled "$1"; }   # title_is TEXT: the window's title becomes TEXT within 5 s
titled_uploaded() {
    xdotool getwindowname "$wid" |
        grep -qx 'Velmo – nahráno do domku [1-9][0-9]\{0,1\}\. [1-9][0-9]\{0,1\}\. 20[0-9][0-9] [0-2][0-9]:[0-5][0-9] (COM 1)'
}
uploaded_title() { wait_until 5 titled_uploaded; }
appdata=$(winepath -u "$(wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')")
user_file=$appdata/Velmo/settings.ini
rm -rf "$appdata/Velmo"
own_settings=1
start_house remembered || exit 1
start_panel || exit 1
click_fan
type_into WxEdit4 "42"
type_into WxEdit3 "282,8"
click_save
check "after a save the title says the house lacks it" title_is "Velmo – změny nenahrány do domku"
check "the save is in %APPDATA%\\Velmo\\settings.ini ($user_file)" test -s "$user_file"
close_panel
start_panel || exit 1
check "a restart shows the change not uploaded" title_is "Velmo – změny nenahrány do domku"
upload
check "its upload arrives" wait_uploads remembered 1
fifth_of() { tail -c "$message_length" "$work/$1.raw" | cut -c $((4 * block_length + 1))-$((5 * block_length)); }
check "the fan's block carries what the first run saved (\"$(fifth_of remembered)\")" \
    test "$(fifth_of remembered)" = "42.000 282.80 4 20.00 25.00 "
check "after the upload the title says when and where" uploaded_title
close_panel
start_panel || exit 1
check "and so does the next run's" uploaded_title
close_panel

# The same settings without a window.
cmd_upload() {   # cmd_upload NAME ARGS...: velmo.exe ARGS, its status in $status
    local name=$1; shift
    timeout 60 wine "$velmo" "$@" >"$work/$name.stdout" 2>"$work/$name.stderr"
    status=$?
}
cmd_upload sent --upload
check "velmo.exe --upload: status 0 (got $status)" test "$status" = 0
check "the house got the remembered settings" wait_uploads remembered 2
check "the fan's block again (\"$(fifth_of remembered)\")" test "$(fifth_of remembered)" = "42.000 282.80 4 20.00 25.00 "

# Alt and a label's letter select the field's whole text, as Tab does: what
# is typed then replaces it, and Enter saves the typed value alone.
start_panel || exit 1
click_fan
xdotool key --clearmodifiers alt+z
xdotool type --delay 20 -- "5"
xdotool key --clearmodifiers Return
upload
check "an upload after Alt+Z, 5 and Enter arrives" wait_uploads remembered 3
check "the fan's delay is the typed 5 alone (\"$(fifth_of remembered)\")" \
    test "$(fifth_of remembered)" = "5.0000 282.80 4 20.00 25.00 "
close_panel
stop_house
cmd_upload missing --upload --port 4
check "velmo.exe --upload --port 4, a port that is not there: status 1 (got $status)" test "$status" = 1
check "the upload's line is on standard error" grep -qF "velmo: COM 4 (COM4): open: " "$work/missing.stderr"
head -c 2048 /dev/urandom >"$work/broken.ini"
cmd_upload broken --upload --settings "$(winepath -w "$work/broken.ini")"
check "an unreadable settings file: status 2 (got $status)" test "$status" = 2
check "it names the file" grep -qF "broken.ini" "$work/broken.stderr"
cmd_upload usage --upload --port 12
check "bad usage: status 2 (got $status)" test "$status" = 2
check "and says why" test -s "$work/usage.stderr"
cmd_upload help --help
check "--help: status 0, and it lists --upload" grep -q -- --upload "$work/help.stdout"
rm -rf "$appdata/Velmo"
own_settings=

# --- Czech regional settings ------------------------------------------------

start_house czech || exit 1
start_panel LC_ALL=cs_CZ.UTF-8 || exit 1
upload
check "an upload under Czech settings arrives" wait_uploads czech 1
check "it carries decimal commas" cmp -s "$work/czech.raw" <(expected_message cs_CZ.UTF-8)
click_fan
type_into WxEdit4 "12.5"
type_into WxEdit3 "3,25"
click_save
# A box after the save would hold the window modal, and the upload would not start.
upload
check "the second upload arrives" wait_uploads czech 2
check "no box: a point and a comma are both read under Czech settings" no_box
fifth=$(tail -c "$message_length" "$work/czech.raw" | cut -c $((4 * block_length + 1))-$((4 * block_length + 14)))
check "the fan's block carries them (\"$fifth\")" test "$fifth" = "12,500 3,2500 "
close_panel
stop_house

# --- unsaved fields: the upload carries them, a close request asks ---------

fan=$("$facts" actuators | sed -n 5p)
start_house typed || exit 1
start_panel || exit 1
click_fan
type_into WxEdit4 "99"
type_into WxEdit3 "12.5"
upload
check "an upload of typed, unsaved values arrives" wait_uploads typed 1
check "the house decodes them" grep -q "^  $fan *99.000 *12.500 " "$work/typed.out"
check "no box after it" no_box
type_into WxEdit4 "98"
ask_close() {   # a close request that asks; Wine can miss one, so up to three
    for _ in 1 2 3; do
        wmctrl -i -c "$(printf 0x%x "$wid")"
        clicked=$(date +%s%N)
        wait_box && return 0
    done
    return 1
}
check "a close request with a typed change asks" ask_close
wine "$boxtext" --all Message 2>/dev/null | tr -d "\r" >"$work/question"
check "the question names the fan" grep -qF "Uložit změny prvku „$fan“?" "$work/question"
check "its buttons say Uložit, Zahodit, Zůstat" \
    test "$(grep -xE 'Uložit|Zahodit|Zůstat' "$work/question" | tr '\n' ' ')" = "Uložit Zahodit Zůstat "
xdotool windowactivate --sync "$box" 2>/dev/null
xdotool key --clearmodifiers Escape
check "Escape stays: the box goes" wait_until 5 no_box_shown
check "and velmo.exe runs on" kill -0 "$panel"
check "asked again" ask_close
check "Enter saves" answer_box
check "and velmo.exe ends with status 0" ended_ok
panel_runs=$((panel_runs - 1))   # the same settings file again
start_panel || exit 1
upload
check "after a restart the saved change goes to the house" wait_uploads typed 2
check "the fan's block carries it (\"$(fifth_of typed)\")" test "$(fifth_of typed)" = "98.000 12.500 4 20.00 25.00 "
close_panel
stop_house

# --- a stopped line ---------------------------------------------------------

start_house stall --stall || exit 1
start_panel || exit 1
upload
check "a stopped line ends in a box" wait_box
echo "   stopped line: box up $box_ms ms after the click (the test polls every 100 ms)"
check "within about a second" test "$box_ms" -lt 2500
check "the box says \"Chyba komunikace s domkem !\"" box_says "Chyba komunikace s domkem !"
check "the reason is logged" logged "COM 1 (COM1): write: the line took nothing for 1000 ms"
check "the box closes with Return" answer_box
kill -USR1 "$house_pid"
wait_until 3 grep -q 'XON sent' "$work/stall.err"
# What the cancelled write left would come out within 1.5 s of the XON.
sleep 1.5
check "after XON nothing of the cancelled write comes out ($(bytes_in stall) bytes)" test "$(bytes_in stall)" = 0
upload
check "the line runs again: the next upload arrives" wait_uploads stall 1
check "exactly the default message" cmp -s "$work/stall.raw" <(expected_message)
close_panel
stop_house

# --- a line that goes away while a byte waits -------------------------------

start_house gone --stall || exit 1
start_panel || exit 1
upload
# The upload is under way once the panel holds the port: the line goes then.
check "the upload opens the port" wait_until 5 port_held
held_ms=$(( ($(date +%s%N) - clicked) / 1000000 ))
stop_house
check "a line that goes away under way ends in a box" wait_box
echo "   line gone: box up $box_ms ms after the click, $held_ms ms of it before the hang-up"
check "within about a second" test "$box_ms" -lt 2500
answer_box
check "the reason is logged" logged "COM 1 (COM1): write: "
close_panel

# --- a hang-up between uploads ----------------------------------------------

start_house hangup --hangup-after 1000 || exit 1
start_panel || exit 1
upload
check "the upload before the hang-up arrives" wait_uploads hangup 1
wait_until 5 house_ended
upload
check "after the hang-up an upload ends in a box" wait_box
check "the box says \"Chyba komunikace s domkem !\"" box_says "Chyba komunikace s domkem !"
answer_box
check "the reason is logged" logged "COM 1 (COM1): "
close_panel

# --- missing ports ----------------------------------------------------------

start_panel || exit 1
pick_port 4
upload
check "COM 4, which names no device, ends in a box" wait_box
check "the box says \"Chyba komunikace s domkem !\"" box_says "Chyba komunikace s domkem !"
check "its reason arrives in Czech with its diacritics" grep -qF "Port nebyl nalezen: zařízení neexistuje." "$work/box"
check "and the technical line, labelled" grep -qF "Podrobnosti: COM 4 (COM4): open: " "$work/box"
answer_box
check "the reason is logged" logged "COM 4 (COM4): open: "
pick_port 2
upload
check "COM 2, mapped to a path that is not there, ends in a box" wait_box
answer_box
check "the reason is logged" logged "COM 2 (COM2): "
check "and the panel still closes cleanly" close_panel

echo "   what Wine answered:"
grep '^velmo:' "$work/velmo.err" | sed 's/^/     /'
checks_done
