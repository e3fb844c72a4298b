#!/bin/bash
# The panel as a process under the window manager on $DISPLAY: its window's
# outer size, its place on the screen, what the user can do with the frame,
# and a close request through the window manager ending it cleanly.
set -u
velmo=$1
facts=$2   # velmo-facts: the frame's size from the panel's layout
. "$(dirname "$0")/checks.sh"
read -r frame_width frame_height <<<"$("$facts" layout | awk '$1 == "frame" { print $2, $3 }')"

# A settings folder of its own, not the user's.
settings=$(mktemp -d)
XDG_CONFIG_HOME=$settings "$velmo" &
pid=$!
ended() { ! kill -0 "$pid" 2>/dev/null; }
# On every way out, a panel still running is stopped (TERM, then KILL) and
# waited for, so a failed check fails at once and leaves nothing behind.
finish() {
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null
        wait_until 5 ended || kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    fi
    rm -rf "$settings"
}
trap finish EXIT

wid=$(panel_window "$pid") || { echo "FAIL: no visible window \"Velmo\""; exit 1; }

outer() { outer_rect "$wid"; }
read -r _ _ screen_w screen_h <<<"$(xwininfo -root | awk '/Width:/{w=$2} /Height:/{h=$2} END{print 0, 0, w, h}')"

placed() {
    read -r ox oy ow oh <<<"$(outer)"
    [ "$ow" = "$frame_width" ] && [ "$oh" = "$frame_height" ]
}
wait_until 5 placed
read -r ox oy ow oh <<<"$(outer)"
echo "outer rectangle: ${ow}x${oh} at ($ox, $oy) on a ${screen_w}x${screen_h} screen"
check "outer size is ${frame_width}x$frame_height" test "$ow" = "$frame_width" -a "$oh" = "$frame_height"
centred() {
    local dx=$((ox - (screen_w - ow) / 2)) dy=$((oy - (screen_h - oh) / 2))
    [ "${dx#-}" -le 1 ] && [ "${dy#-}" -le 1 ]
}
check "centred on the screen" centred

hints=$(xprop -id "$wid" WM_NORMAL_HINTS)
min=$(sed -n 's/.*minimum size: *//p' <<<"$hints")
max=$(sed -n 's/.*maximum size: *//p' <<<"$hints")
check "minimum and maximum size are the same ($min / $max)" test -n "$min" -a "$min" = "$max"
actions=$(xprop -id "$wid" _NET_WM_ALLOWED_ACTIONS)
check "the window manager offers no maximise" bash -c "! grep -q MAXIMIZE <<<'$actions'"
check "the window manager offers minimise" grep -q MINIMIZE <<<"$actions"

# The window manager handles requests in order: once the window is minimised,
# the resize request before it has been dealt with.
xdotool windowsize "$wid" 800 600
xdotool windowminimize "$wid"
minimised() { xwininfo -id "$wid" | grep -q IsUnMapped; }
wait_until 3 minimised
check "it can be minimised" minimised
read -r _ _ rw rh <<<"$(outer)"
check "a resize request leaves it ${frame_width}x$frame_height (now ${rw}x${rh})" \
    test "$rw" = "$frame_width" -a "$rh" = "$frame_height"
wmctrl -i -a "$(printf 0x%x "$wid")"
restored() { xwininfo -id "$wid" | grep -q IsViewable; }
wait_until 3 restored
check "and restored" restored

wmctrl -i -c "$(printf 0x%x "$wid")"
status=timeout
if wait_until 5 ended; then wait "$pid"; status=$?; pid=; fi
check "a close request ends it with status 0 (got $status)" test "$status" = 0

checks_done
