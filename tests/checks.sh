# checks.sh: the checks of the shell tests, sourced by each of them.
# check WHAT COMMAND... runs COMMAND and reports WHAT as ok or FAIL;
# checks_done prints the tally and succeeds only if nothing failed; the
# window helpers below serve the tests that run under X.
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
# panel_window PID: waits up to 10 s for the visible window "Velmo" of the
# process PID and prints its id.
panel_window() {
    local wid
    for _ in $(seq 100); do
        wid=$(xdotool search --onlyvisible --pid "$1" --name '^Velmo$' 2>/dev/null | head -n 1)
        [ -n "$wid" ] && { echo "$wid"; return 0; }
        sleep 0.1
    done
    return 1
}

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
