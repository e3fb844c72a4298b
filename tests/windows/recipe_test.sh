#!/bin/bash
# The user guide's recipe for trying velmo.exe under Wine against velmo-house, its
# lines run as written (with this build's folders and a house link of the
# test's own), on the display in $DISPLAY: once while another Wine program
# runs (here the panel itself, with settings of its own), and once with no
# Wine session at all. Each time the recipe's upload from velmo.com must
# reach the house, and its window must come up. Then the guide's note that
# Wine's next session gives COM 2 to the machine's own /dev/ttyS0.
#
#   recipe_test.sh BUILD GUIDE VELMO_HOUSE
set -u
build=$1 guide=$2 house=$3
here=$(dirname "$0")
. "$here/wine_env.sh"
wine_test_begin "$build" "$house"
. "$here/../checks.sh"
linux_build=$(dirname "$house")

# The recipe: the block after "To try `velmo.exe` under Wine".
recipe=$(awk '/^To try `velmo.exe` under Wine/ { found = 1 }
              found && /^```/ { if (inside) exit; inside = 1; next }
              inside { print }' "$guide")
check "the user guide has the recipe" grep -q 'velmo.exe' <<<"$recipe"
check "and it waits for no Wine session to end" bash -c "! grep -q 'wineserver' <<<'$recipe'"
sed -e "s#build-windows/#$build/#g" -e "s#build/#$linux_build/#g" -e "s#/tmp/house#$work/house#g" \
    <<<"$recipe" >"$work/recipe.sh"

# The recipe's upload remembers itself in the user's settings of the test's
# prefix: none before, none left after.
appdata=$(winepath -u "$(wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')")
[ -z "$appdata" ] || rm -rf "$appdata/Velmo"

window_or_end() {   # window_or_end PID: the panel's window is shown ($shown_window), or job PID ended
    window_shown '^Velmo' || job_ended "$1"
}
job_ended() { ! kill -0 "$1" 2>/dev/null; }   # job_ended PID
recipe_runs() {   # recipe_runs NAME: the recipe's upload reaches the house, its window comes up
    local name=$1 recipe_pid wid
    # Nothing of an earlier run: no mapping, a stale link.
    wine reg delete 'HKLM\Software\Wine\Ports' /v COM1 /f >/dev/null 2>&1
    ln -sfn "$work/stale" "$WINEPREFIX/dosdevices/com1"
    rm -f "$work/house"
    bash -e "$work/recipe.sh" >"$work/$name.out" 2>"$work/$name.err" &
    recipe_pid=$!
    pids+=($recipe_pid)
    wait_until 30 window_or_end "$recipe_pid"
    wid=${shown_window:-}
    check "$name: the link says the house" grep -qx "$work/house" "$work/$name.out"
    check "$name: velmo.com's upload reached the house" grep -q '^upload received:' "$work/$name.out"
    check "$name: and its window came up" test -n "$wid"
    [ -z "$wid" ] || wmctrl -i -c "$(printf 0x%x "$wid")"
    wait_until 10 job_ended "$recipe_pid"
    if kill -0 "$recipe_pid" 2>/dev/null; then
        check "$name: the recipe ends once its window is closed" false
        kill "$recipe_pid" 2>/dev/null
    else
        wait "$recipe_pid"
        status=$?
        check "$name: every line of the recipe succeeded (status $status)" test "$status" = 0
    fi
    # The recipe's house, found by its link.
    local house_pid
    house_pid=$(pgrep -f -- "--link $work/house\$")
    [ -z "$house_pid" ] || kill $house_pid
}

# Another Wine program runs: the panel, with settings of its own.
wine "$build/velmo.exe" --settings "$(winepath -w "$work/other.ini")" >/dev/null 2>&1 &
pids+=($!)
# Its title names its settings file.
other=$(window_of '^Velmo .+other\.ini')
check "another Wine program runs (a panel)" test -n "$other"
# That panel is out of the way of the recipe's window, which is looked for
# by its title: it is renamed.
[ -z "$other" ] || xdotool set_window --name "the other panel" "$other"
recipe_runs "with another Wine program"
[ -z "$other" ] || wmctrl -i -c "$(printf 0x%x "$other")"

# No Wine session: the recipe starts one of its own.
wine_stop
recipe_runs "without a Wine session"

# The guide's note on COM 2: with COM 1 on the house, the next session's
# mount manager gives the machine's own first port the next number. Its
# line is run as written; nothing is written to that port.
note=$(awk '/^readlink .*dosdevices\/com2"/ { print; exit }' "$guide")
check "the guide says how to see where COM 2 goes" test -n "$note"
# COM 1 alone is mapped: no port that other tests of this prefix mapped,
# in the registry or as a link left from an earlier session.
wine reg query 'HKLM\Software\Wine\Ports' 2>/dev/null | tr -d '\r' | awk '$2 == "REG_SZ" && $1 != "COM1" { print $1 }' |
    while read -r name; do wine reg delete 'HKLM\Software\Wine\Ports' /v "$name" /f >/dev/null 2>&1; done
for link in "$WINEPREFIX"/dosdevices/com*; do
    [ "$link" = "$WINEPREFIX/dosdevices/com1" ] || rm -f "$link"
done
# The recipe's own session ends first, then a new one starts.
timeout 30 wineserver -k 2>/dev/null
timeout 30 wineserver -w 2>/dev/null
wine_start "$build" || exit 1
if [ -e /dev/ttyS0 ]; then
    # A program of the session starts its mount manager, which lists the ports it made.
    wait_until 10 wine_ports_made "COM1 -" "COM2 -"
    check "the next session: COM 1 is still the house" test "$(readlink "$WINEPREFIX/dosdevices/com1")" = "$work/house"
    check "and COM 2 is the machine's own /dev/ttyS0, as the guide's line shows ($(bash -c "$note" 2>&1))" \
        test "$(bash -c "$note" 2>&1)" = /dev/ttyS0
else
    echo "note: this machine has no /dev/ttyS0, so Wine has no port of its own to give COM 2"
fi
# The machine's own ports are no test's to write to: their links go, as
# wine_map_ports removes them.
for link in "$WINEPREFIX"/dosdevices/com*; do
    case $(readlink "$link") in /dev/*) rm -f "$link" ;; esac
done
timeout 30 wineserver -k 2>/dev/null
[ -z "$appdata" ] || rm -rf "$appdata/Velmo"
checks_done
