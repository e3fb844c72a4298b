#!/bin/bash
# Installs what the tests need, builds everything twice (plain, and with
# AddressSanitizer and UndefinedBehaviorSanitizer) and cross-builds the
# Windows one, and runs every test of the three builds (the Windows one under
# Wine) under an X server and a window manager of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh test
tools/build.sh
tools/build.sh --sanitize
tools/build-windows.sh --tests

run_all() {
    local status=0
    echo "== plain build"
    ctest --test-dir build --output-on-failure || status=1
    echo "== sanitizer build"
    ctest --test-dir build-sanitize --output-on-failure || status=1
    echo "== Windows build, under Wine"
    ctest --test-dir build-windows --output-on-failure || status=1
    return $status
}
export -f run_all
VELMO_DISPLAY_LOGS=build/display tools/with-display.sh bash -c run_all
