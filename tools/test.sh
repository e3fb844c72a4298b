#!/bin/bash
# Installs what the tests need, builds everything twice (plain, the tests
# on kernel drivers in a QEMU guest included, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and cross-builds the Windows one, and runs
# every test of the three builds (the Windows one under Wine) under an X
# server and a window manager of its own. The last line it prints is the
# verdict of the whole run.
set -euo pipefail
cd "$(dirname "$0")/.."

step="installing the packages"
verdict() {
    local status=$?
    if [ "$status" = 0 ]; then
        echo "tools/test.sh: PASSED: every test of the three builds (plain, sanitizer, Windows under Wine) passed"
    else
        echo "tools/test.sh: FAILED while $step (status $status)"
    fi
}
trap verdict EXIT

# Each step runs in the background and is waited for, so that a signal is
# handled at once, not when the step ends: the step and everything it
# started are stopped (TERM, then KILL after 10 s), and the run has not
# passed. (Started in the background, a step ignores INT; TERM reaches it.)
step_pid=
descendants() {   # descendants PID: every process below PID
    local child
    for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
        echo "$child"
        descendants "$child"
    done
}
stop() {   # stop STATUS
    trap '' INT TERM HUP
    local signal pids
    if [ -n "$step_pid" ]; then
        for signal in TERM KILL; do
            pids=$(descendants $$)
            [ -n "$pids" ] && kill -"$signal" $pids 2>/dev/null
            for _ in $(seq 100); do kill -0 "$step_pid" 2>/dev/null || break; sleep 0.1; done
            kill -0 "$step_pid" 2>/dev/null || break
        done
        wait "$step_pid" 2>/dev/null
    fi
    exit "$1"
}
trap 'stop 130' INT
trap 'stop 143' TERM
trap 'stop 129' HUP
run() {   # run COMMAND...: runs a step, its input kept
    local status=0
    "$@" <&0 &
    step_pid=$!
    wait "$step_pid" || status=$?
    step_pid=
    return "$status"
}

run tools/install-deps.sh test
step="building the plain build"
run tools/build.sh --guest
step="building the sanitizer build"
run tools/build.sh --sanitize
step="building the Windows build"
run tools/build-windows.sh --tests

run_all() {
    local failed=()
    echo "== plain build"
    ctest --test-dir build --output-on-failure --no-tests=error || failed+=(plain)
    echo "== sanitizer build"
    ctest --test-dir build-sanitize --output-on-failure --no-tests=error || failed+=(sanitizer)
    echo "== Windows build, under Wine"
    ctest --test-dir build-windows --output-on-failure --no-tests=error || failed+=(Windows)
    [ ${#failed[@]} = 0 ] && return 0
    echo "== tests failed in the ${failed[*]} build" >&2
    return 1
}
export -f run_all
step="running the tests (see the summaries above)"
VELMO_DISPLAY_LOGS=build/display run tools/with-display.sh bash -c run_all
