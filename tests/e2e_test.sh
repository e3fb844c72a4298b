#!/bin/bash
# The installed programs end to end under the window manager on $DISPLAY:
# velmo driven with real X input events, velmo-house as the house.
set -u
build=$1
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null || { echo "FAIL: install"; exit 1; }
velmo=$work/prefix/bin/velmo
house=$work/prefix/bin/velmo-house

. "$(dirname "$0")/checks.sh"

block() {   # the 28 characters of a block of the default settings
    echo -n "0${1}0000 -1${1}000 4 20${1}00 25${1}00 "
}
default_message() {
    local b
    b=$(block "$1")
    echo -n "$b$b$b$b$b$b$b"
    echo
}

fifth_block() {   # the fan's block of the last message the house got
    tail -c 197 "$work/main.raw" | cut -c $((4 * 28 + 1))-$((5 * 28))
}

# --- the house --------------------------------------------------------------

start_house() {   # start_house NAME [OPTIONS...]: the house, its output in $work/NAME.*
    local name=$1; shift
    "$house" --link "$work/$name.port" --log "$work/$name.raw" "$@" >"$work/$name.out" 2>"$work/$name.err" &
    pids+=($!)
    house_pid=$!
    for _ in $(seq 50); do [ -L "$work/$name.port" ] && return 0; sleep 0.1; done
    echo "FAIL: velmo-house did not start"; cat "$work/$name.err"; return 1
}
uploads_in() { grep -c '^upload received:' "$work/$1.out" 2>/dev/null; }
wait_uploads() {   # wait_uploads NAME COUNT
    for _ in $(seq 50); do [ "$(uploads_in "$1")" -ge "$2" ] && return 0; sleep 0.1; done
    return 1
}

# --- the panel --------------------------------------------------------------

start_panel() {   # start_panel PORT [ENV...]
    local port=$1; shift
    env VELMO_COM1="$port" "$@" "$velmo" 2>>"$work/velmo.err" &
    panel=$!
    pids+=($panel)
    wid=
    for _ in $(seq 100); do
        wid=$(xdotool search --onlyvisible --pid "$panel" --name '^Velmo$' 2>/dev/null | head -n 1)
        [ -n "$wid" ] && break
        sleep 0.1
    done
    [ -n "$wid" ] || { echo "FAIL: no window"; return 1; }
    # Wait until it has its size and place, then keep the pointer off it.
    for _ in $(seq 50); do
        xwininfo -id "$wid" | grep -q 'Height: 386' && break
        sleep 0.1
    done
    sleep 0.3
}
# Client-area coordinates of the controls' centres, from the form's layout.
click_at() { xdotool mousemove --window "$wid" "$1" "$2" click 1; sleep 0.3; }
click_upload() { click_at $((341 + 87)) $((310 + 25)); }
click_save() { click_at $((294 + 72)) $((247 + 15)); }
click_fan() { click_at $((2 + 22 + 60)) $((1 + 202 + 16)); }
type_into() {   # type_into X Y TEXT
    click_at "$1" "$2"
    xdotool key --clearmodifiers ctrl+a BackSpace
    [ -n "$3" ] && xdotool type --delay 20 -- "$3"
    sleep 0.1
}
delay_field() { echo $((295 + 70)) $((113 + 10)); }
duration_field() { echo $((295 + 70)) $((144 + 10)); }
from_field() { echo $((295 + 24)) $((211 + 13)); }
to_field() { echo $((389 + 24)) $((211 + 13)); }
pick_first_sensor() {   # from the lower bound field, Shift+Tab reaches the sensor list
    read -r x y <<<"$(from_field)"
    click_at "$x" "$y"
    xdotool key --clearmodifiers shift+Tab Home
    sleep 0.2
}
# The panel's windows: the main window and any message box it shows.
window_count() { xdotool search --onlyvisible --pid "$panel" 2>/dev/null | wc -l; }
wait_box() {   # a message box comes up; close it with Return
    for _ in $(seq 80); do
        if [ "$(window_count)" -ge 2 ]; then
            sleep 0.2
            xdotool key --clearmodifiers Return
            for _ in $(seq 30); do [ "$(window_count)" -lt 2 ] && return 0; sleep 0.1; done
            return 1
        fi
        sleep 0.1
    done
    return 1
}
no_box() { sleep 0.5; [ "$(window_count)" -lt 2 ]; }
close_panel() {
    wmctrl -i -c "$(printf 0x%x "$wid")"
    for _ in $(seq 50); do kill -0 "$panel" 2>/dev/null || { wait "$panel"; return $?; }; sleep 0.1; done
    return 1
}

# --- the default upload, then edited settings ------------------------------

start_house main || exit 1
start_panel "$work/main.port" || exit 1
click_upload
check "the default upload arrives" wait_uploads main 1
check "no box after a good upload" no_box
check "the house got exactly the default message" cmp -s "$work/main.raw" <(default_message .)

click_fan
read -r x y <<<"$(delay_field)"; type_into "$x" "$y" "12,5"
read -r x y <<<"$(duration_field)"; type_into "$x" "$y" "300"
read -r x y <<<"$(from_field)"; type_into "$x" "$y" "-50"
read -r x y <<<"$(to_field)"; type_into "$x" "$y" "100"
pick_first_sensor
click_save
check "no box after a good save" no_box
click_upload
check "the second upload arrives" wait_uploads main 2
fifth=$(fifth_block)
check "the fifth block carries what was typed (\"$fifth\")" test "$fifth" = "12.500 300.00 1 -50.0 100.0 "
check "the house shows the fan by name" grep -q 'Ventilátor *12.500 *300.00 *Teploměr 1 *-50.0 .. 100.0' "$work/main.out"

# An invalid duration: a box, and the delay typed before it is stored all the same.
read -r x y <<<"$(delay_field)"; type_into "$x" "$y" "7"
read -r x y <<<"$(duration_field)"; type_into "$x" "$y" "abc"
click_save
check "an invalid duration shows a box" wait_box
click_upload
check "the third upload arrives" wait_uploads main 3
fifth=$(fifth_block)
check "the delay saved before the invalid duration went out (\"$fifth\")" test "$fifth" = "7.0000 300.00 1 -50.0 100.0 "
check "a close request ends the panel with status 0" close_panel
kill "$house_pid" 2>/dev/null

# --- Czech regional settings ------------------------------------------------

start_house czech || exit 1
start_panel "$work/czech.port" LC_ALL=cs_CZ.UTF-8 || exit 1
click_upload
check "an upload under cs_CZ.UTF-8 arrives" wait_uploads czech 1
check "it carries decimal commas" cmp -s "$work/czech.raw" <(default_message ,)
close_panel
kill "$house_pid" 2>/dev/null

# --- a decimal separator that is not ASCII (U+066B) -------------------------

start_house pashto || exit 1
start_panel "$work/pashto.port" LC_ALL=ps_AF.UTF-8 || exit 1
click_upload
check "an upload under ps_AF.UTF-8 arrives and the house reads it" wait_uploads pashto 1
check "it is 197 ASCII bytes with decimal points" cmp -s "$work/pashto.raw" <(default_message .)
close_panel
kill "$house_pid" 2>/dev/null

# --- faults -----------------------------------------------------------------

start_house stall --stall || exit 1
start_panel "$work/stall.port" || exit 1
start=$(date +%s%N)
click_upload
check "a stopped line ends in a box" wait_box
echo "   stopped line: box after $(( ($(date +%s%N) - start) / 1000000 )) ms (including the test's polling)"
click_upload
check "and the panel still works: a second upload, a second box" wait_box
check "nothing was decoded" test "$(uploads_in stall)" = 0
close_panel
kill "$house_pid" 2>/dev/null

start_house hangup --hangup-after 100 || exit 1
start_panel "$work/hangup.port" || exit 1
click_upload
check "the upload before the hang-up arrives" wait_uploads hangup 1
for _ in $(seq 50); do kill -0 "$house_pid" 2>/dev/null || break; sleep 0.1; done
click_upload
check "after the hang-up an upload ends in a box" wait_box
click_fan
click_upload
check "and the panel still works: another upload, another box" wait_box
check "a close request still ends the panel with status 0" close_panel

checks_done
