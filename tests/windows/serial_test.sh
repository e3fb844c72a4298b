#!/bin/bash
# serial_test.sh BUILD SERIAL_TESTS_EXE VELMO_HOUSE: the Win32 serial port
# under Wine against velmo-house, with the ports the test program expects.
set -u
build=$1 tests=$2 house=$3
here=$(dirname "$0")
. "$here/wine_env.sh"
wine_test_begin "$build" "$house"

"$house" --link "$work/com5" --log "$work/house5.log" >/dev/null 2>"$work/com5.err" &
pids+=($!)
"$house" --link "$work/com6" --log "$work/house6.log" --stall >/dev/null 2>"$work/com6.err" &
pids+=($!)
: >"$work/plain-file"
wait_until 5 test -L "$work/com5" -a -L "$work/com6"

wine_map_ports "COM5 $work/com5" "COM6 $work/com6" "COM8 $work/missing" "COM9 $work/plain-file" \
    "COM12 $work/plain-file" || exit 1
# (Not "com5.raw": Windows reads a file name COM1 to COM9, with any
# extension, as the serial port.)
VELMO_HOUSE_LOG="Z:${work//\//\\}\\house5.log" timeout 90 wine "$tests"
