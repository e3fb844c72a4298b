#!/bin/bash
# Runs a command under an X server (Xvfb) and a window manager (openbox) of
# its own; both end with the command. Xvfb picks a free display itself
# (-displayfd): a display number whose lock file is free here may still be
# in use by a server that shares this machine's abstract socket namespace,
# as it is from inside a chroot. The screen is $VELMO_SCREEN, else
# 1280x1024x24.
#
# The servers' logs go to $VELMO_DISPLAY_LOGS, which stays, or else to a
# folder of this run's own, removed at the end whatever the outcome.
set -euo pipefail
. "$(dirname "$0")/../tests/wait.sh"
own_logs=
if [ -n "${VELMO_DISPLAY_LOGS:-}" ]; then
    logs=$VELMO_DISPLAY_LOGS
else
    logs=$(mktemp -d)
    own_logs=$logs
fi
mkdir -p "$logs"
fifo=$(mktemp -u "$logs/displayfd.XXXXXX")
mkfifo "$fifo"
xvfb=
wm=
cleanup() {
    [ -n "$wm" ] && kill "$wm" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    wait 2>/dev/null || true
    rm -f "$fifo"
}
trap 'status=$?; cleanup; [ -z "$own_logs" ] || rm -rf "$own_logs"; exit $status' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wm_up_or_ended() { wm_up || ! kill -0 "$wm" 2>/dev/null; }

# start_display: Xvfb and openbox; false, with what they said, if either did
# not come up.
start_display() {
    Xvfb -displayfd 3 -screen 0 "${VELMO_SCREEN:-1280x1024x24}" -nolisten tcp 3>"$fifo" >"$logs/xvfb.log" 2>&1 &
    xvfb=$!
    # Xvfb writes the display number once it accepts connections, or closes
    # the pipe when it ends without one.
    n=
    read -r -t 60 n <"$fifo" || true
    if [ -z "$n" ]; then
        echo "Xvfb did not start:"
        cat "$logs/xvfb.log"
        return 1
    fi
    export DISPLAY=":$n"

    openbox >"$logs/openbox.log" 2>&1 &
    wm=$!
    # The window manager is there when the root window names its check window.
    wait_until 30 wm_up_or_ended || true
    if ! wm_up; then
        echo "openbox did not start on $DISPLAY:"
        cat "$logs/openbox.log"
        return 1
    fi
}

# A display that went away as it came up (another server taking its number
# on this machine) is made once more, up to three times in all.
for attempt in 1 2 3; do
    start_display && break
    cleanup || true
    xvfb= wm=
    mkfifo "$fifo"
    [ "$attempt" = 3 ] && exit 1
    echo "with-display.sh: trying again"
done
export NO_AT_BRIDGE=1
"$@"
