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
facts=$build/velmo-facts

. "$(dirname "$0")/checks.sh"

# The message as the house must get it (checks.sh), and what the panel is
# made of, from its own tables.
message_length=$(expected_message | wc -c)
block_length=${#default_block}
fan=$("$facts" actuators | sed -n 5p)
first_sensor=$("$facts" sensors | sed -n 1p)
. "$(dirname "$0")/panel_input.sh"

fifth_block() {   # fifth_block [NAME]: the fan's block of the last message the house NAME (main) got
    tail -c "$message_length" "$work/${1:-main}.raw" | cut -c $((4 * block_length + 1))-$((5 * block_length))
}
fan_went_out() {   # fan_went_out WHAT BLOCK: the last upload's fan block is BLOCK, and the house shows it
    local fifth delay duration from to
    fifth=$(fifth_block)
    check "the fifth block carries $1 (\"$fifth\")" test "$fifth" = "$2"
    read -r delay duration _ from to <<<"$2"
    check "the house shows them under the fan's name" \
        grep -q "$fan *$delay *$duration *$first_sensor *$from .. $to" "$work/main.out"
}

# --- the house --------------------------------------------------------------

# start_house NAME, uploads_in NAME, wait_uploads NAME COUNT (checks.sh):
# each house is linked at $work/NAME.

# --- the panel --------------------------------------------------------------

# Each run of the panel has a settings folder of its own, unless it names
# one (XDG_CONFIG_HOME=... among its ENV).
panel_runs=0
start_panel() {   # start_panel PORT [ENV...]
    local port=$1; shift
    panel_runs=$((panel_runs + 1))
    env XDG_CONFIG_HOME="$work/config.$panel_runs" VELMO_COM1="$port" "$@" "$velmo" 2>>"$work/velmo.err" &
    panel=$!
    pids+=($panel)
    wid=$(panel_window "$panel") || { echo "FAIL: no window"; return 1; }
    # Wait until it has its outer size and the focus.
    wait_until 5 placed_and_active && return 0
    echo "FAIL: the window did not get its size ($(outer_size "$wid")) and the focus"
    return 1
}
type_fan() {   # type_fan DELAY DURATION FROM TO: into the fan's four fields
    type_into WxEdit4 "$1"
    type_into WxEdit3 "$2"
    type_into WxEdit1 "$3"
    type_into WxEdit2 "$4"
}
pick_first_sensor() {   # from the lower bound field, Shift+Tab reaches the sensor list
    click_on WxEdit1
    xdotool key --clearmodifiers shift+Tab Home
}
# The panel's windows: the main window and any message box it shows.
window_count() { xdotool search --onlyvisible --pid "$panel" 2>/dev/null | wc -l; }
box_window() { xdotool search --onlyvisible --pid "$panel" 2>/dev/null | grep -vx "$wid" | head -n 1; }
active_is() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
placed_and_active() { [ "$(outer_size "$wid")" = "$frame_width $frame_height" ] && active_is "$wid"; }
box_active() {   # a message box is up and has the focus: its id in $box
    box=$(box_window)
    [ -n "$box" ] && active_is "$box"
}
question_box() { wait_until 8 box_active; }   # a box comes up and takes the focus within 8 s
no_box() { [ "$(window_count)" -lt 2 ]; }
answer_box() {   # answer_box KEY: the box goes within 3 s
    xdotool key --clearmodifiers "$1"
    wait_until 3 no_box
}
wait_box() { question_box && answer_box Return; }   # a message box comes up; close it with Return
# The upload's handler has ended once the panel holds the port no more (it
# closes it last on every path that opened it).
port_released() {   # port_released NAME: within 5 s
    wait_until 5 port_free "$(readlink -f "$work/$1")"
}
port_free() { ! find /proc/"$panel"/fd -lname "$1" 2>/dev/null | grep -q .; }   # port_free DEVICE
panel_ended() { ! kill -0 "$panel" 2>/dev/null; }
ended_ok() { wait_until 5 panel_ended && wait "$panel"; }   # within 5 s, with status 0
close_panel() {
    wmctrl -i -c "$(printf 0x%x "$wid")"
    ended_ok
}

# --- the default upload, then edited settings ------------------------------

start_house main || exit 1
start_panel "$work/main" || exit 1
click_upload
check "the default upload arrives" wait_uploads main 1
check "the upload ends" port_released main
check "no box after a good upload" no_box
check "the house got exactly the default message" cmp -s "$work/main.raw" <(expected_message)

click_fan
type_fan "12,5" "300" "-50" "100"
pick_first_sensor
click_save
# A box would hold the window modal, and the next click would not upload.
click_upload
check "no box after a good save: the second upload arrives" wait_uploads main 2
check "the upload ends" port_released main
check "no box after it" no_box
fan_went_out "what was typed" "12.500 300.00 1 -50.0 100.0 "

# An invalid duration: a box, and the delay typed before it is stored all the same.
type_into WxEdit4 "7"
type_into WxEdit3 "abc"
click_save
check "an invalid duration shows a box" wait_box
# The upload saves what the fields show first: the same refusal, and nothing sent.
click_upload
check "an upload with the invalid duration shows the save's box" wait_box
check "and sends nothing" test "$(uploads_in main)" = 2
type_into WxEdit3 "300"
click_upload
check "with the duration corrected the third upload arrives" wait_uploads main 3
fan_went_out "the delay saved before the invalid duration" "7.0000 300.00 1 -50.0 100.0 "

# Numbers as typed: each goes out rounded to its field's width, from what
# was typed, not from its single-precision value, a carry costing a decimal.
type_fan "102,2" "9.99996" "-49,95" "99.995"
click_save
click_upload
check "the fourth upload arrives" wait_uploads main 4
fan_went_out "the typed numbers rounded" "102.20 10.000 1 -50.0 100.0 "
# Typed and not saved: the upload carries it.
type_into WxEdit4 "99"
type_into WxEdit2 "-7.25"
click_upload
check "an upload of typed, unsaved values arrives" wait_uploads main 5
decoded_fan() { grep "^  $fan " "$work/main.out" | tail -n 1; }
check "the house decodes the typed values ($(decoded_fan))" \
    grep -q "^  $fan *99.000 *10.000 *$first_sensor *-50.0 .. -7.25" <(decoded_fan)
check "no box after it" no_box
check "a close request ends the panel with status 0" close_panel
kill "$house_pid" 2>/dev/null

# --- remembered between runs -----------------------------------------------

title() { xdotool getwindowname "$wid"; }
titled() { [ "$(title)" = "$1" ]; }
title_is() { wait_until 5 titled "$1"; }   # title_is TEXT: the window's title becomes TEXT within 5 s
remembered=$work/config.remembered
start_remembering() { start_panel "$work/remembered" XDG_CONFIG_HOME="$remembered"; }   # a run with that folder
remembered_went_out() {   # remembered_went_out COUNT BLOCK WHAT: upload COUNT arrives, its fan block is BLOCK
    local fifth
    check "$3: upload $1 arrives" wait_uploads remembered "$1"
    fifth=$(fifth_block remembered)
    check "$3: the fan's block carries it (\"$fifth\")" test "$fifth" = "$2"
}
start_house remembered || exit 1
start_remembering || exit 1
check "a first run is titled \"Velmo\"" title_is "Velmo"
click_fan
type_into WxEdit4 "42"
type_into WxEdit2 "30"
click_save
check "after a save that changed something the title says so" title_is "Velmo – změny nenahrány do domku"
check "the save is in the user's settings file at once" test -s "$remembered/velmo/settings.ini"
check "a close request ends the panel with status 0" close_panel
start_remembering || exit 1
check "the next run starts with the change not uploaded" title_is "Velmo – změny nenahrány do domku"
click_upload
remembered_went_out 1 "42.000 -1.000 4 20.00 30.00 " "what the first run saved"
titled_uploaded() {
    title | grep -qx 'Velmo – nahráno do domku [1-9][0-9]\{0,1\}\. [1-9][0-9]\{0,1\}\. 20[0-9][0-9] [0-2][0-9]:[0-5][0-9] (COM 1)'
}
uploaded_title() { wait_until 5 titled_uploaded; }
check "after the upload the title says when and where" uploaded_title
close_panel
start_remembering || exit 1
check "and so does the next run's" uploaded_title

# A close request while the fields hold a change asks: Escape stays, Enter
# saves and closes.
click_fan
type_into WxEdit4 "43"
wmctrl -i -c "$(printf 0x%x "$wid")"
check "a close request with a typed change asks" question_box
check "Escape stays" answer_box Escape
check "and the panel runs on" kill -0 "$panel"
wmctrl -i -c "$(printf 0x%x "$wid")"
check "asked again" question_box
xdotool key --clearmodifiers Return
check "Enter saves and the panel ends with status 0" ended_ok
start_remembering || exit 1
check "the saved change is there after a restart" title_is "Velmo – změny nenahrány do domku"
click_upload
remembered_went_out 2 "43.000 -1.000 4 20.00 30.00 " "the change saved on closing"
close_panel
kill "$house_pid" 2>/dev/null

# --- a settings file that cannot be read -------------------------------------

# Its box comes once the window is placed, centred over it (GTK centres the
# box's content over the window's, so the centres differ by at most a title
# bar).
broken=$work/broken
mkdir -p "$broken/velmo"
printf '[actuator1]\ndelay = soon\n' >"$broken/velmo/settings.ini"
env XDG_CONFIG_HOME="$broken" "$velmo" 2>>"$work/velmo.err" &
panel=$!
pids+=($panel)
wid=$(panel_window "$panel")
box_over_window() {
    local bx by bw bh fx fy fw fh client_height
    question_box || return 1
    read -r bx by bw bh <<<"$(outer_rect "$box")"
    read -r fx fy fw fh <<<"$(outer_rect "$wid")"
    client_height=$(xwininfo -id "$wid" | awk -F: '/^ *Height:/ { print $2 + 0 }')
    echo "   box at $bx,$by ${bw}x$bh, window at $fx,$fy ${fw}x$fh"
    local dx=$(((bx + bw / 2) - (fx + fw / 2))) dy=$(((by + bh / 2) - (fy + fh / 2)))
    [ "${dx#-}" -le 2 ] && [ "${dy#-}" -le $((fh - client_height)) ] && [ "$fw $fh" = "$frame_width $frame_height" ]
}
check "the box about the unreadable file stands centred over the window" box_over_window
check "it closes with Return" wait_box
check "a close request ends the panel with status 0" close_panel

# --- Czech regional settings ------------------------------------------------

start_house czech || exit 1
start_panel "$work/czech" LC_ALL=cs_CZ.UTF-8 || exit 1
click_upload
check "an upload under cs_CZ.UTF-8 arrives" wait_uploads czech 1
czech_message() { grep -q , "$work/czech.raw" && cmp -s "$work/czech.raw" <(expected_message cs_CZ.UTF-8); }
check "it carries decimal commas" czech_message
close_panel
kill "$house_pid" 2>/dev/null

# --- a profile in a folder whose name is not UTF-8 --------------------------

# The name is taken as the bytes it is: the toolkit neither warns about it
# (no box, nothing on standard error) nor drops it, and the save writes the
# file in that folder.
raw_folder=$work/profily-$'\xe9'
mkdir "$raw_folder"
env XDG_CONFIG_HOME="$work/config.raw" LC_ALL=cs_CZ.UTF-8 "$velmo" --settings "$raw_folder/chata.ini" \
    2>"$work/raw.err" &
panel=$!
pids+=($panel)
wid=$(panel_window "$panel")
check "the first window is the panel's own ($(title))" test "$(title)" = "Velmo – chata.ini"
check "it is placed and has the focus" wait_until 5 placed_and_active
check "no box over it" no_box
click_fan
type_into WxEdit4 "42"
click_save
raw_saved() { grep -qx 'delay = 42' "$raw_folder/chata.ini" 2>/dev/null; }
check "the save writes the file in that folder" wait_until 5 raw_saved
check "a close request ends the panel with status 0" close_panel
check "nothing on standard error ($(cat "$work/raw.err"))" test ! -s "$work/raw.err"

# --- a decimal separator that is not ASCII (U+066B) -------------------------

start_house pashto || exit 1
start_panel "$work/pashto" LC_ALL=ps_AF.UTF-8 || exit 1
click_upload
check "an upload under ps_AF.UTF-8 arrives and the house reads it" wait_uploads pashto 1
check "it is the message of the C locale: ASCII with decimal points" cmp -s "$work/pashto.raw" <(expected_message)
printable() { ! head -c $((message_length - 1)) "$1" | LC_ALL=C grep -q '[^ -~]'; }
check "every byte before its line feed is printable ASCII" printable "$work/pashto.raw"
close_panel
kill "$house_pid" 2>/dev/null

# --- faults -----------------------------------------------------------------

start_house stall --stall || exit 1
start_panel "$work/stall" || exit 1
start=$(date +%s%N)
click_upload
check "a stopped line ends in a box" wait_box
echo "   stopped line: box after $(( ($(date +%s%N) - start) / 1000000 )) ms (including the test's polling)"
click_upload
check "and the panel still works: a second upload, a second box" wait_box
check "nothing was decoded" test "$(uploads_in stall)" = 0
check "each failed upload logged why" \
    test "$(grep -c "^velmo: COM 1 ($work/stall): write: the line took nothing for 1000 ms\$" "$work/velmo.err")" = 2
close_panel
kill "$house_pid" 2>/dev/null

start_house hangup --hangup-after 1000 || exit 1
start_panel "$work/hangup" || exit 1
click_upload
check "the upload before the hang-up arrives" wait_uploads hangup 1
wait_until 5 house_ended
click_upload
check "after the hang-up an upload ends in a box" wait_box
click_fan
click_upload
check "and the panel still works: another upload, another box" wait_box
check "the port gone with the house is logged as no device" \
    grep -q "^velmo: COM 1 ($work/hangup): open: No such file or directory\$" "$work/velmo.err"
check "a close request still ends the panel with status 0" close_panel

# --- a signal during the upload ---------------------------------------------

# SIGTERM and SIGHUP (a session that ends) while the panel waits after
# opening the port: the panel ends by the signal and leaves the port as it
# found it, so that the next upload gets it. (A background job of a script
# ignores SIGINT; the command line's tests cover that one.)
exclusive_mode() {   # exclusive_mode DEVICE: 0 if the terminal is in exclusive mode (TIOCGEXCL), 1 if not
    python3 - "$1" <<'PY'
import errno, fcntl, os, struct, sys
try:
    fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
except OSError as e:
    # Only root may open a terminal in exclusive mode.
    sys.exit(0 if e.errno == errno.EBUSY else 2)
held = struct.unpack("i", fcntl.ioctl(fd, 0x80045440, struct.pack("i", 0)))[0]
sys.exit(0 if held else 1)
PY
}
not_exclusive() { local status=0; exclusive_mode "$1" || status=$?; [ "$status" = 1 ]; }
waiting_settings() {   # waiting_settings FILE: the defaults, with a wait of 5 s after opening
    mkdir -p "$(dirname "$1")"
    {
        printf 'version = 1\n[general]\nport = 1\nopen_wait = 5000\nhouse = changed\n'
        for n in 1 2 3 4 5 6 7; do
            printf '[actuator%d]\ndelay = 0\nduration = -1\nsensor = 4\nrange_from = 20\nrange_to = 25\n' "$n"
        done
    } >"$1"
}
for sig in TERM HUP; do
    start_house "signal-$sig" || exit 1
    device=$(readlink -f "$work/signal-$sig")
    waiting_settings "$work/signal-$sig.config/velmo/settings.ini"
    start_panel "$work/signal-$sig" XDG_CONFIG_HOME="$work/signal-$sig.config" || exit 1
    click_upload
    check "SIG$sig: the panel takes the port for its upload" wait_until 5 exclusive_mode "$device"
    kill -"$sig" "$panel"
    status=0
    wait "$panel" || status=$?
    check "SIG$sig: the panel ends by it (status $status)" test "$status" = $((128 + $(kill -l "$sig")))
    check "SIG$sig: the port is not left in exclusive mode" not_exclusive "$device"
    next=0
    env XDG_CONFIG_HOME="$work/signal-$sig.config" VELMO_COM1="$work/signal-$sig" timeout 20 "$velmo" --upload \
        --wait-after-open=0 2>"$work/signal-$sig.next" || next=$?
    check "SIG$sig: the next upload gets the port (status $next: $(cat "$work/signal-$sig.next"))" test "$next" = 0
    check "SIG$sig: and the house gets its line, and only it" wait_uploads "signal-$sig" 1
    check "SIG$sig: byte for byte" cmp -s "$work/signal-$sig.raw" <(expected_message)
    kill "$house_pid" 2>/dev/null
done

checks_done
