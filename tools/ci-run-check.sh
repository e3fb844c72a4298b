#!/bin/bash
# The README's run command as a new user meets it, under an X server and a
# window manager of its own: tools/run.sh up to its visible window, one real
# click on "Nahrát vše do domku", the upload decoded by the imitated house,
# the window closed again. Only the X server and window manager are
# installed first, so building and starting the panel rest on the run
# command's own install list.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" != --under-display ]; then
    tools/install-deps.sh display
    exec tools/with-display.sh "$0" --under-display
fi

log=$(mktemp)
run=
finish() {
    local status=$?
    set +e
    [ -n "$run" ] && kill "$run" 2>/dev/null && wait "$run" 2>/dev/null
    echo "== what tools/run.sh printed"
    cat "$log"
    rm -f "$log"
    rm -rf "${settings:-}"
    if [ "$status" = 0 ]; then echo "run check: PASSED"; else echo "run check: FAILED"; fi
    exit "$status"
}
trap finish EXIT
fail() { echo "run check: $*" >&2; exit 1; }


start=$SECONDS
# The panel keeps its settings in a folder of this check's own.
settings=$(mktemp -d)
XDG_CONFIG_HOME=$settings tools/run.sh >"$log" 2>&1 &
run=$!
# It installs and builds first; then the panel's window comes up.
wid=
while kill -0 "$run" 2>/dev/null; do
    wid=$(xdotool search --onlyvisible --name '^Velmo$' 2>/dev/null | head -n 1 || true)
    [ -n "$wid" ] && break
    sleep 1
done
[ -n "$wid" ] || fail "tools/run.sh ended without showing the window"
echo "run check: window after $((SECONDS - start)) s"
# The button's centre in the window's client area, from the panel's own
# layout table (run.sh has built velmo-facts beside the panel).
read -r button_x button_y < <(build/velmo-facts layout |
    awk '$1 == "WxButton8" { print $2 + int($4 / 2), $3 + int($5 / 2) }')
[ -n "${button_y:-}" ] || fail "build/velmo-facts gives no layout of WxButton8"
grep -q 'listens on the pseudo-terminal /dev/pts/[0-9]*, and COM 1 is set to it' "$log" ||
    fail "tools/run.sh did not say where COM 1 is"
# Managed by the window manager: it has a frame.
for _ in $(seq 100); do xprop -id "$wid" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '= ' && break; sleep 0.1; done

echo "run check: clicking \"Nahrát vše do domku\" at ($button_x, $button_y) in the window"
xdotool mousemove --window "$wid" "$button_x" "$button_y" click 1
rows=0
for _ in $(seq 100); do
    rows=$(grep -c '^  [^ ].* 0.0000 *-1.000  Infra snímač *20.00 .. 25.00$' "$log" || true)
    [ "$rows" -ge 7 ] && break
    sleep 0.1
done
grep -q '^upload received:' "$log" || fail "the house received no upload"
[ "$rows" = 7 ] || fail "the house decoded $rows actuators with the default settings, not 7"
for name in "Světlo č. 1" "Ventilátor" "Roletka"; do
    grep -q "^  $name " "$log" || fail "the house did not show $name"
done

wmctrl -i -c "$(printf 0x%x "$wid")"
for _ in $(seq 100); do kill -0 "$run" 2>/dev/null || break; sleep 0.1; done
status=0
wait "$run" || status=$?
run=
[ "$status" = 0 ] || fail "tools/run.sh ended with status $status after the window was closed"
! grep -qsF build/velmo-house /proc/[0-9]*/cmdline || fail "velmo-house still runs after the panel ended"
