#!/bin/bash
# velmo's command line loads no toolkit: --help, --version, a bad command
# line and an upload to velmo-house run with the dynamic loader's own trace
# (LD_DEBUG=libs), which must name no library of wx, GTK or GDK; nor may
# velmo's own list of needed libraries name one. The window's program does
# load them (so that the check is seen to find them).
#
#   toolkit_load_test.sh VELMO VELMO-WINDOW VELMO-HOUSE
set -u
velmo=$1
window=$2
house=$3
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
. "$(dirname "$0")/checks.sh"
unset DISPLAY WAYLAND_DISPLAY
export XDG_CONFIG_HOME=$work/config
toolkit='lib(wx_|gtk|gdk)'

# loaded NAME: the libraries the loader looked for, found or started, as
# it traced them in $work/NAME.trace
loaded() { grep -E 'find library=|file=|calling init:' "$work/$1.trace"; }
no_toolkit() { ! loaded "$1" | grep -E "$toolkit"; }
loads() { loaded "$1" | grep -qE "$2"; }   # loads NAME PATTERN
traced() {   # traced NAME ARGS...: velmo with ARGS under the trace
    local name=$1; shift
    LD_DEBUG=libs LD_DEBUG_OUTPUT=$work/$name.trace timeout 20 "$@" >"$work/$name.out" 2>"$work/$name.err"
    status=$?
    cat "$work/$name.trace".* >"$work/$name.trace" 2>/dev/null
}

traced help "$velmo" --help
check "--help: status 0 (got $status)" test "$status" = 0
check "--help traced the C library's start" loads help 'libc\.so'
check "--help loads no toolkit" no_toolkit help
traced version "$velmo" --version
check "--version: status 0 (got $status)" test "$status" = 0
check "--version loads no toolkit" no_toolkit version
traced bad "$velmo" --bogus
check "a bad command line: status 2 (got $status)" test "$status" = 2
check "a bad command line loads no toolkit" no_toolkit bad

start_house sent || exit 1
traced upload env VELMO_COM1="$work/sent" "$velmo" --upload
check "--upload: status 0 (got $status: $(cat "$work/upload.err"))" test "$status" = 0
check "and the house got it" wait_uploads sent 1
check "--upload loads no toolkit" no_toolkit upload
stop_house

check "velmo needs no toolkit library" bash -c "! readelf -d '$velmo' | grep NEEDED | grep -E '$toolkit'"
check "velmo-window does (the check would see them)" bash -c "readelf -d '$window' | grep NEEDED | grep -qE '$toolkit'"
# Without a display the window's program ends at once, after the loader
# has bound the toolkit.
traced window "$velmo"
check "the window without a display: status 2 (got $status)" test "$status" = 2
check "the window's program loads the toolkit" loads window "$toolkit"

# velmo without its window's program, neither beside it nor installed:
# one line that says so, and the status of a window that cannot start.
mkdir -p "$work/alone/bin"
cp "$velmo" "$work/alone/bin/velmo"
DISPLAY=:0 timeout 20 "$work/alone/bin/velmo" --defaults >"$work/alone.out" 2>"$work/alone.err"
status=$?
check "velmo alone: status 2 (got $status)" test "$status" = 2
check "and one line on what is missing ($(cat "$work/alone.err"))" test "$(cat "$work/alone.err")" = \
    "velmo: the window's program $work/alone/bin/../libexec/velmo/velmo-window cannot be started: No such file or directory"

checks_done
