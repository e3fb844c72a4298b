#!/bin/bash
# velmo-house on its own: what it says of good and bad lines, its exit
# status, its log, its link, and the faults it makes on demand.
set -u
house=$1
facts=$2   # velmo-facts: the names, from the panel's tables
work=$(mktemp -d)
house_exe=$(readlink -f "$house")
houses_left() {   # the ids of the velmo-house processes that link into $work
    local process
    for process in /proc/[0-9]*; do
        [ "$(readlink "$process/exe" 2>/dev/null)" = "$house_exe" ] || continue
        tr '\0' '\n' <"$process/cmdline" 2>/dev/null | grep -q "^$work/" && echo "${process#/proc/}"
    done
}
# At exit, whatever the test left running ends too.
trap 'kill $(jobs -p) $(houses_left) 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
. "$(dirname "$0")/checks.sh"
message=$(expected_message)   # without its line feed
# The five fields of the first block, and the name of its sensor.
read -r delay duration sensor from to _ <<<"$message"
sensor_name=$("$facts" sensors | sed -n "${sensor}p")

says() {   # says NAME TEXT: waits at most 5 s for TEXT on the house's standard error
    wait_until 5 grep -qF "$2" "$work/$1.err"
}
launch=()   # what starts the house: nothing, or with_pending below
started=()  # the names of every house started
start() {   # start NAME OPTIONS...: velmo-house in the background, linked at $work/NAME; $pid is the house
    local name=$1; shift
    "${launch[@]}" "$house" --link "$work/$name" --log "$work/$name.log" "$@" >"$work/$name.out" 2>"$work/$name.err" &
    pid=$!
    started+=("$name")
    wait_until 5 linked_or_ended "$work/$name"
    [ -L "$work/$name" ]
}
ended() { ! kill -0 "$pid" 2>/dev/null; }
linked_or_ended() { [ -L "$1" ] || ended; }
finish() {   # the exit status of the house, waited for at most 5 s
    wait_until 5 ended
    wait "$pid"
}

start good --once
check "the first line of output is the device path" bash -c "head -n 1 '$work/good.out' | grep -q '^/dev/pts/'"
check "the link points at that device" test "$(readlink "$work/good")" = "$(head -n 1 "$work/good.out")"
printf '%s\n' "$message" >"$work/good"
finish; status=$?
check "--once ends with status 0 after a valid upload (got $status)" test "$status" = 0
check "all seven actuators are shown" \
    test "$(grep -c " $delay *$duration *$sensor_name *$from .. $to\$" "$work/good.out")" = "$("$facts" actuators | wc -l)"
shown_by_name() {
    local name
    while read -r name; do grep -qF "$name" "$work/good.out" || return 1; done < <("$facts" actuators)
}
check "by their names" shown_by_name
check "the log holds every byte" cmp -s "$work/good.log" <(printf '%s\n' "$message")
check "the link is gone at exit" test ! -e "$work/good" -a ! -L "$work/good"

start bad --once
printf 'hello\r\n' >"$work/bad"
finish; status=$?
check "--once ends with status 1 after a line that is not an upload (got $status)" test "$status" = 1
check "and says what is wrong" grep -q '^not a valid upload message: carriage return at offset 5' "$work/bad.out"

start many
printf '%s\n' "$message" "${message/ $sensor $from/ 9 $from}" "short" >"$work/many"
verdicts() { grep -c '^upload received:\|^not a valid' "$work/many.out"; }
three_verdicts() { [ "$(verdicts)" -ge 3 ]; }
wait_until 5 three_verdicts
kill "$pid"; finish
check "every line gets its verdict" test "$(verdicts)" = 3
check "a sensor digit out of range is named" grep -q "block 1: sensor '9' is not 1 to 4" "$work/many.out"

start stall --stall
# The link comes before the XOFF: the line is stopped once the house says so.
says stall 'line stopped (XOFF sent)'
timeout 2 sh -c "printf x > '$work/stall'"
check "--stall: a write to the port that keeps XON/XOFF does not get through" test "$?" = 124
kill "$pid"; finish

# A signal ends the wait for the line at once, also on a stopped line, where
# no byte ever comes to end it: one that comes while the house waits, and
# one that is already pending when the wait begins (here it was sent before
# the house started, by a starter that had the house's signals blocked).
with_pending() {   # with_pending SIGNAL COMMAND...: COMMAND with SIGNAL pending and blocked
    # In place of the shell that runs it in the background, so that $! is
    # perl and then the house that perl becomes.
    exec perl -MPOSIX -e '
        my $signal = shift;
        sigprocmask(SIG_BLOCK, POSIX::SigSet->new(SIGINT, SIGTERM, SIGHUP, SIGUSR1)) or die "sigprocmask: $!";
        kill $signal, $$ or die "kill: $!";
        exec @ARGV or die "exec: $!";' "$@"
}

ends() {   # ends: waits at most 3 s for the house to end, then stops it; its exit status
    timeout 3 tail --pid="$pid" -s 0.05 -f /dev/null || kill -KILL "$pid"
    wait "$pid"
}
start stalled --stall
check "--stall: the house says the line is stopped" says stalled "line stopped (XOFF sent)"
kill -TERM "$pid"; ends; status=$?
check "TERM ends the house waiting on a stopped line, with status 0 (got $status)" test "$status" = 0
check "and its link removed" test ! -L "$work/stalled"
launch=(with_pending TERM)
start pending-term --stall
ends; status=$?
check "a TERM pending before the wait ends the stalled house, with status 0 (got $status)" test "$status" = 0
check "once it had stopped the line" grep -qF "line stopped (XOFF sent)" "$work/pending-term.err"
check "and its link removed" test ! -L "$work/pending-term"
launch=(with_pending USR1)
start pending-usr1 --stall
check "a USR1 pending before the wait resumes the stalled line" says pending-usr1 "line resumed (XON sent)"
kill -TERM "$pid"; ends; status=$?
check "and a TERM then ends it, with status 0 (got $status)" test "$status" = 0
check "and its link removed" test ! -L "$work/pending-usr1"
launch=()

start hangup --hangup-after 200
printf '%s\n' "$message" >"$work/hangup"
finish; status=$?
check "--hangup-after: the house hangs up and ends with status 3 (got $status)" test "$status" = 3
check "after reporting the upload" grep -q '^upload received:' "$work/hangup.out"

# --link never replaces what is already at its path: a file, or a link left
# by somebody else (here a stale one, to a device that may be reused).
printf 'keep me\n' >"$work/taken-file"
ln -s /dev/pts/4095 "$work/taken-link"
for taken in taken-file taken-link; do
    before=$(ls -l "$work/$taken")
    timeout 5 "$house" --link "$work/$taken" --once >/dev/null 2>"$work/$taken.err"; status=$?
    check "--link onto an existing $taken is refused with status 2 (got $status)" test "$status" = 2
    check "saying so" grep -q "$work/$taken already exists; not replacing it" "$work/$taken.err"
    check "and the $taken is left as it was" test "$(ls -l "$work/$taken")" = "$before"
done
check "the file keeps its contents" test "$(cat "$work/taken-file")" = "keep me"

# At exit only its own link goes: one put there by somebody else meanwhile stays.
start replaced
ln -sfn /dev/null "$work/replaced"
kill "$pid"; finish
check "a link replaced while it ran is left at exit" test "$(readlink "$work/replaced")" = /dev/null

"$house" --no-such-option >/dev/null 2>&1
check "an unknown option is refused with status 2" test "$?" = 2

# Nothing this test started is left: no velmo-house that links into its
# folder still runs, and no link to a house's device is left there.
left=$(houses_left)
check "no velmo-house is left running (left: ${left:-none})" test -z "$left"
links_left() {
    local name device
    for name in "${started[@]}"; do
        device=$(head -n 1 "$work/$name.out" 2>/dev/null)
        [ -L "$work/$name" ] && [ "$(readlink "$work/$name")" = "$device" ] && echo "$name"
    done
}
left=$(links_left)
check "no link of a house is left (left: ${left:-none})" test -z "$left"

checks_done
