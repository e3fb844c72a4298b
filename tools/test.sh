#!/bin/bash
# Installs what the tests need, builds everything twice (plain, and with
# AddressSanitizer and UndefinedBehaviorSanitizer) and cross-builds the
# Windows one, and runs every test of the three builds (the Windows one under
# Wine) under an X server and a window manager of its own. The last line it
# prints is the verdict of the whole run.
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
# Stopped by a signal, the run has not passed.
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

tools/install-deps.sh test
step="building the plain build"
tools/build.sh
step="building the sanitizer build"
tools/build.sh --sanitize
step="building the Windows build"
tools/build-windows.sh --tests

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
VELMO_DISPLAY_LOGS=build/display tools/with-display.sh bash -c run_all
