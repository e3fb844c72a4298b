# checks.sh: the checks of the shell tests, sourced by each of them.
# check WHAT COMMAND... runs COMMAND and reports WHAT as ok or FAIL;
# checks_done prints the tally and succeeds only if nothing failed; the
# window helpers below serve the tests that run under X, the house helpers
# those that talk to velmo-house.
. "$(dirname "${BASH_SOURCE[0]}")/wait.sh"
passed=0
failed=0
check() {
    local what=$1; shift
    if "$@"; then echo "ok: $what"; passed=$((passed + 1)); else echo "FAIL: $what"; failed=$((failed + 1)); fi
}
checks_done() {
    echo "$passed passed, $failed failed"
    [ "$failed" = 0 ]
}

# outer_rect WID: the window's outer rectangle, "X Y WIDTH HEIGHT" on the
# screen, the frame the window manager puts around it included.
outer_rect() {
    local info extents left right top bottom x y width height
    info=$(xwininfo -id "$1" 2>/dev/null) || return 1
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ' ')
    [ -n "$extents" ] || extents=0,0,0,0
    IFS=, read -r left right top bottom <<<"$extents"
    read -r x y width height < <(awk -F: '/^ *Absolute upper-left X:/ { x = $2 } /^ *Absolute upper-left Y:/ { y = $2 }
                                          /^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 }
                                          END { print x + 0, y + 0, w + 0, h + 0 }' <<<"$info")
    echo "$((x - left)) $((y - top)) $((width + left + right)) $((height + top + bottom))"
}
# outer_size WID: its outer "WIDTH HEIGHT".
outer_size() {
    local rect width height
    rect=$(outer_rect "$1") || return 1
    read -r _ _ width height <<<"$rect"
    echo "$width $height"
}
# panel_window PID: waits up to 10 s for the visible main window of the
# process PID (its title begins with "Velmo") and prints its id.
panel_window() {
    wait_until 10 panel_shown "$1" && echo "$shown_window"
}
panel_shown() {   # panel_shown PID: sets $shown_window
    shown_window=$(xdotool search --onlyvisible --pid "$1" --name '^Velmo' 2>/dev/null | head -n 1)
    [ -n "$shown_window" ]
}

# start_house NAME [OPTIONS...]: velmo-house ($house) in the background with
# OPTIONS, linked at $house_link where a test sets it (one port for every
# house) and else at $work/NAME; its log in $work/NAME.raw, its output in
# $work/NAME.out and .err. $house_pid is the house, also added to $pids. A
# link that the house before left is waited out first. Fails, with what the
# house said, if its link is not there within 5 s.
start_house() {
    local name=$1 link
    shift
    link=${house_link:-$work/$name}
    wait_until 5 no_link "$link"
    "$house" --link "$link" --log "$work/$name.raw" "$@" >"$work/$name.out" 2>"$work/$name.err" &
    house_pid=$!
    pids+=("$house_pid")
    wait_until 5 test -L "$link" && return 0
    echo "FAIL: velmo-house did not start"
    cat "$work/$name.err"
    return 1
}
stop_house() { kill "$house_pid" 2>/dev/null; wait "$house_pid" 2>/dev/null; }
house_ended() { ! kill -0 "$house_pid" 2>/dev/null; }
uploads_in() { grep -c '^upload received:' "$work/$1.out" 2>/dev/null; }
has_uploads() { [ "$(uploads_in "$1")" -ge "$2" ]; }   # has_uploads NAME COUNT
wait_uploads() { wait_until 5 has_uploads "$@"; }    # wait_uploads NAME COUNT: within 5 s
no_link() { [ ! -L "$1" ]; }

# The upload message of the default settings as the house must receive it:
# seven times the default block written out in helpers.h (kDefaultBlock),
# then a line feed; under Czech settings with decimal commas. The tests
# compare with this, never with what the renderer under test makes.
default_block=$(sed -n 's/^constexpr const char kDefaultBlock\[\] = "\(.*\)";$/\1/p' \
                    "$(dirname "${BASH_SOURCE[0]}")/helpers.h")
[ "${#default_block}" = 28 ] || { echo "FAIL: no default block of 28 characters in helpers.h"; exit 1; }
expected_message() {   # expected_message [LOCALE]: the default message, its line feed included
    local block=$default_block
    [ "${1:-C}" = cs_CZ.UTF-8 ] && block=${block//./,}
    printf '%s%s%s%s%s%s%s\n' "$block" "$block" "$block" "$block" "$block" "$block" "$block"
}
