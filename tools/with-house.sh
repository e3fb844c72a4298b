#!/bin/bash
# with-house.sh HOUSE [HOUSE-OPTION...] -- COMMAND...: starts the imitated
# house (velmo-house) and runs COMMAND with COM 1 pointed at its device, the
# path velmo-house prints on its first line. What the house prints shows up
# here. If the house does not start, this stops with the house's own error
# and does not run COMMAND. The house ends with COMMAND, and a signal to
# this script ends both.
set -euo pipefail
house=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do house+=("$1"); shift; done
if [ ${#house[@]} = 0 ] || [ $# -lt 2 ]; then
    echo "usage: $0 HOUSE [HOUSE-OPTION...] -- COMMAND..." >&2
    exit 2
fi
shift

dir=$(mktemp -d)
house_pid=
relay_pid=
command_pid=
cleanup() {
    [ -n "$command_pid" ] && kill "$command_pid" 2>/dev/null
    [ -n "$house_pid" ] && kill "$house_pid" 2>/dev/null
    [ -n "$house_pid" ] && wait "$house_pid" 2>/dev/null
    [ -n "$relay_pid" ] && wait "$relay_pid" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mkfifo "$dir/out"
"${house[@]}" >"$dir/out" &
house_pid=$!
exec 3<"$dir/out"
device=
if ! read -r -t 10 device <&3 || [ -z "$device" ]; then
    status=0
    wait "$house_pid" || status=$?
    house_pid=
    echo "velmo-house did not start (status $status): see its message above." >&2
    exit 1
fi
cat <&3 &
relay_pid=$!
exec 3<&-

echo "The imitated house (velmo-house) listens on the pseudo-terminal $device, and COM 1 is set to it:" \
     "press \"Nahrát vše do domku\" and what the house received shows up here."
# In the background (its input kept) so that a signal here is handled at once.
VELMO_COM1="$device" "$@" <&0 &
command_pid=$!
status=0
wait "$command_pid" || status=$?
command_pid=
exit "$status"
