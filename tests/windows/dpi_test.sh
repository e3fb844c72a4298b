#!/bin/bash
# velmo.exe at 96 and at 144 DPI under Wine, on the display in $DISPLAY:
# each DPI in a Wine prefix of its own, whose desktop's LogPixels is set
# before the panel starts. At both, no two controls overlap and every
# label's text fits; at 96 every control stands at the layout's pixels.
#
#   dpi_test.sh BUILD VELMO_EXE LAYOUTCHECK_EXE
set -u
build=$1 velmo=$2 layoutcheck=$3
here=$(dirname "$0")
. "$here/wine_env.sh"
. "$here/../checks.sh"

wine_panel_test_begin

# at_dpi DPI [--at-layout]: the panel in the prefix of that DPI, with a
# settings file of its own, checked by layoutcheck.exe. Whatever the result,
# the panel and the prefix's session end with it: a wineserver left running
# would keep the test's output open past its end.
at_dpi() {
    local status=0
    check_at_dpi "$@" || status=$?
    wine_panel_stop
    return "$status"
}

# layout_checked DPI ARGUMENT...: layoutcheck.exe's findings in
# $work/check.DPI and its status in $checked_status; fails while it finds
# no window of the panel.
layout_checked() {
    local dpi=$1
    shift
    wine "$layoutcheck" "$@" | tr -d '\r' >"$work/check.$dpi"
    checked_status=${PIPESTATUS[0]}
    [ "$checked_status" != 2 ]
}

check_at_dpi() {
    local dpi=$1
    wine_start_at_dpi "$build/dpi-$dpi" "$dpi" || return 1
    wine "$velmo" --settings "$(winepath -w "$work/settings.$dpi.ini")" 2>>"$work/velmo.err" &
    panel=$!
    window_of '^Velmo' 15 >/dev/null || { echo "FAIL: no window at $dpi dpi"; cat "$work/velmo.err"; return 1; }
    # The window xdotool saw may be another prefix's; layoutcheck.exe sees
    # this session's windows only, and says 2 until the panel's is shown.
    checked_status=2
    wait_until 20 layout_checked "$dpi" "$@"
    local status=$checked_status
    cat "$work/check.$dpi"
    return "$status"
}

check "at 96 dpi no two controls overlap, every text fits, each control at the layout's pixels" \
    at_dpi 96 --at-layout
check "at 144 dpi no two controls overlap and every text fits" at_dpi 144
checks_done
