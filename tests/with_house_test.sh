#!/bin/bash
# tools/with-house.sh, how the run command starts the imitated house: COM 1
# is the device the house printed, said so in words; a house that cannot
# start stops it with the house's own error; the house ends with it.
set -u
house=$1
with_house=$(dirname "$0")/../tools/with-house.sh
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
. "$(dirname "$0")/checks.sh"
message=$(expected_message)

"$with_house" "$house" --log "$work/no/such/folder/log" -- touch "$work/ran" >"$work/fail.out" 2>"$work/fail.err"
status=$?
check "a house that cannot start stops it with status 1 (got $status)" test "$status" = 1
check "with the house's own error" grep -q "^velmo-house: cannot open the log $work/no/such/folder/log" "$work/fail.err"
check "and saying the house did not start" grep -q '^velmo-house did not start' "$work/fail.err"
check "the command is not run" test ! -e "$work/ran"
check "nothing claims COM 1 is the house" bash -c "! grep -q 'COM 1' '$work/fail.out'"

# holder_of DEVICE: the pid of the velmo-house process that holds DEVICE open.
house_exe=$(readlink -f "$house")
holder_of() {
    local fd pid
    for fd in $(find /proc/[0-9]*/fd -lname "$1" 2>/dev/null); do
        pid=${fd#/proc/}
        pid=${pid%%/*}
        [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$house_exe" ] && { echo "$pid"; return 0; }
    done
    return 1
}
"$with_house" "$house" --log "$work/ok.log" -- \
    bash -c 'echo "$VELMO_COM1" >"$0/com1" && printf "%s\n" "$1" >"$VELMO_COM1" && exec sleep 60' "$work" "$message" \
    >"$work/ok.out" 2>"$work/ok.err" &
runner=$!
wait_until 10 grep -qs '^upload received:' "$work/ok.out"
check "an upload to COM 1 arrives decoded" grep -q '^upload received:' "$work/ok.out"
com1=$(cat "$work/com1" 2>/dev/null)
check "COM 1 ($com1) is a pseudo-terminal" test "${com1#/dev/pts/}" != "$com1"
check "it is the device the house printed, named in words" \
    grep -qF "listens on the pseudo-terminal $com1, and COM 1 is set to it" "$work/ok.out"
check "no bare device line is shown" bash -c "! grep -qx '/dev/pts/[0-9]*' '$work/ok.out'"
house_pid=$(holder_of "$com1")
check "the house runs while the command does: velmo-house (pid ${house_pid:-none}) holds COM 1's device" \
    test -n "$house_pid"
# started_at PID: when the process PID started (clock ticks after boot), so
# that a later process under the same number is told apart; fails if PID has
# ended (a zombie has too).
started_at() {
    local fields
    fields=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    fields=${fields##*) }
    set -- $fields
    [ "$1" != Z ] && echo "${20}"
}
house_start=$(started_at "${house_pid:-0}")
check "it is with-house.sh's own child" test "$(awk '$1 == "PPid:" { print $2 }' "/proc/${house_pid:-0}/status" 2>/dev/null)" = "$runner"
kill -TERM "$runner"
wait "$runner"
# The house that was recorded, not whichever velmo-house holds that device
# now (another test's house may have been given the same pseudo-terminal).
house_gone() { [ -n "$house_start" ] && [ "$(started_at "$house_pid")" != "$house_start" ]; }
wait_until 10 house_gone
check "after a TERM signal the house (pid ${house_pid:-none}) is gone too" house_gone

checks_done
