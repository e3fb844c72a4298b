#!/bin/bash
# Runs the serial and upload tests as a user who is not root, as most users meet the
# port: as root, as nobody in the group dialout; as anyone else, as is.
# Usage: nonroot_test.sh UNIT_TESTS_BINARY
set -euo pipefail
binary=$1
filter='Serial*:UploadSequence*:UploadReason*'

# Every test runs here; one skipped for want of a non-root user is a failure.
run() {
    local log status=0
    log=$("$@" --gtest_filter="$filter" 2>&1) || status=$?
    printf '%s\n' "$log"
    if grep -q '^\[  SKIPPED \]' <<<"$log"; then
        echo "nonroot_test: tests were skipped" >&2
        return 1
    fi
    return $status
}

if [ "$(id -u)" != 0 ]; then
    run "$binary"
    exit
fi

# The build tree may lie where nobody cannot reach it: run a copy from a
# directory of its own.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cp "$binary" "$work/unit_tests"
chmod 755 "$work/unit_tests"
lsan=${LSAN_OPTIONS:-}
suppressions=
IFS=: read -ra fields <<<"$lsan"
for field in "${fields[@]}"; do
    case $field in suppressions=*) suppressions=${field#suppressions=} ;; esac
done
if [ -n "$suppressions" ]; then
    cp "$suppressions" "$work/lsan.supp"
    chmod 644 "$work/lsan.supp"
    lsan=${lsan/"$suppressions"/"$work/lsan.supp"}
fi
cd "$work"
run setpriv --reuid=nobody --regid=dialout --init-groups --reset-env \
    env ASAN_OPTIONS="${ASAN_OPTIONS:-}" LSAN_OPTIONS="$lsan" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" \
    "$work/unit_tests"
