# wine_env.sh: Wine for one test of the Windows build, sourced by each.
# wine_start BUILD: the prefix BUILD/wineprefix (made on first use) and a
# wineserver of the test's own. It runs in the foreground, as a child of the
# test: the daemon it would otherwise become takes a pseudo-terminal that a
# program opens as its controlling terminal, and writes debug output to it
# when the other side hangs up; its output goes to BUILD/wine-logs instead.
# wine_stop ends it and every Windows process of the prefix.
. "$(dirname "${BASH_SOURCE[0]}")/../wait.sh"
export WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
# Wine names the files of its programs on this system in the encoding of
# the locale; without a UTF-8 one (a bare environment has none) a Windows
# file name beyond ASCII cannot be made at all.
case "${LC_ALL:-${LC_CTYPE:-${LANG:-}}}" in
    *.UTF-8 | *.utf8) ;;
    *) export LC_CTYPE=C.UTF-8; unset LC_ALL ;;
esac

wine_start() {
    export WINEPREFIX=$1/wineprefix
    wine_logs=$1/wine-logs
    mkdir -p "$wine_logs"
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        timeout 120 wineboot -i >>"$wine_logs/wineboot.log" 2>&1 || { echo "FAIL: wineboot"; return 1; }
        timeout 30 wineserver -k 2>/dev/null
        timeout 30 wineserver -w 2>/dev/null
    fi
    wineserver -f -p 2>>"$wine_logs/wineserver.log" &
    wineserver_pid=$!
}

wine_stop() {
    [ -n "${wineserver_pid:-}" ] || return 0
    timeout 30 wineserver -k 2>/dev/null
    wait "$wineserver_pid" 2>/dev/null
    wineserver_pid=
}

# wine_restart: a new session, so that Wine reads the port mapping again.
wine_restart() {
    local build=${WINEPREFIX%/wineprefix}
    wine_stop
    wine_start "$build"
}

# wine_start_at_dpi FOLDER DPI: wine_start FOLDER, with the desktop's
# LogPixels (HKCU\Control Panel\Desktop) at DPI: set in the prefix, and the
# session started again to take it, where it is not yet.
wine_start_at_dpi() {
    local dpi=$2
    wine_start "$1" || return 1
    if [ "$(wine_logpixels)" != "$dpi" ]; then
        wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1 ||
            { echo "FAIL: setting LogPixels"; return 1; }
        wine_restart || return 1
    fi
    [ "$(wine_logpixels)" = "$dpi" ] || { echo "FAIL: LogPixels is $(wine_logpixels), not $dpi"; return 1; }
}

# The desktop's LogPixels as a decimal number; empty if it is not set. reg
# prints a REG_DWORD in hexadecimal ("0x90"), which the shell reads: not
# every awk takes hexadecimal for a number (mawk 1.3.4 of 2025 reads 0).
wine_logpixels() {
    local value
    value=$(wine reg query 'HKCU\Control Panel\Desktop' /v LogPixels 2>/dev/null | tr -d '\r' |
        awk '$1 == "LogPixels" && $2 == "REG_DWORD" { print $3 }')
    case "$value" in
        0x[0-9a-fA-F]*) echo $((value)) ;;
    esac
}

# wine_panel_test_begin: a work folder $work, and at exit the panel $panel
# (where one runs) and Wine ended and $work removed. wine_panel_stop ends
# the panel and the session: a wineserver left running would keep the
# test's output open past its end.
wine_panel_test_begin() {
    work=$(mktemp -d)
    panel=
    trap wine_panel_test_end EXIT
    trap "exit 1" TERM INT
}
wine_panel_test_end() {
    wine_panel_stop
    wait 2>/dev/null
    rm -rf "$work"
}
wine_panel_stop() {
    if [ -n "${panel:-}" ]; then
        kill "$panel" 2>/dev/null
        wait "$panel" 2>/dev/null
        panel=
    fi
    wine_stop
}

# wine_map_ports "COMn PATH"...: maps each port to a device path. Wine opens
# COMn through the link dosdevices/comn, which its mount manager makes from
# the registry (HKLM\Software\Wine\Ports) when a session starts, and else
# from the machine's own /dev/ttyS*; a link from an earlier session stays
# until then. So: the registry for every later session, a new session, a wait
# until its mount manager has made its ports (they are then listed under
# HKLM\HARDWARE\DEVICEMAP\SERIALCOMM), the links written here as well, and
# each link checked.
wine_map_ports() {
    local port name path n
    for port in "$@"; do
        read -r name path <<<"$port"
        wine reg add 'HKLM\Software\Wine\Ports' /v "$name" /t REG_SZ /d "$path" /f >/dev/null 2>&1 ||
            { echo "FAIL: mapping $name"; return 1; }
    done
    wine_restart
    wait_until 5 wine_ports_made "$@" || { echo "FAIL: Wine's mount manager did not make the ports $*"; return 1; }
    for port in "$@"; do
        read -r name path <<<"$port"
        n=$(tr '[:upper:]' '[:lower:]' <<<"$name")
        ln -sfn "$path" "$WINEPREFIX/dosdevices/$n"
        [ "$(readlink "$WINEPREFIX/dosdevices/$n")" = "$path" ] ||
            { echo "FAIL: Wine's $name is $(readlink "$WINEPREFIX/dosdevices/$n"), not $path"; return 1; }
    done
    # The machine's own serial ports, which Wine gives the free numbers, are
    # no test's to write to: those ports stand for no device here.
    local link
    for link in "$WINEPREFIX"/dosdevices/com*; do
        [ -L "$link" ] || continue
        case $(readlink "$link") in
            /dev/*) rm -f "$link" ;;
        esac
    done
}

wine_ports_made() {   # wine_ports_made "COMn PATH"...: the mount manager lists every port
    local listed port name path
    listed=$(wine reg query 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' 2>/dev/null | tr -d '\r')
    for port in "$@"; do
        read -r name path <<<"$port"
        grep -qw "$name" <<<"$listed" || return 1
    done
}

# window_of TITLE [SECONDS]: waits up to SECONDS (15) for a visible window
# whose title matches the pattern TITLE and prints its id.
window_of() {
    wait_until "${2:-15}" window_shown "$1" && echo "$shown_window"
}
window_shown() {   # window_shown TITLE: sets $shown_window
    shown_window=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
    [ -n "$shown_window" ]
}

# wine_test_begin BUILD VELMO_HOUSE: a work folder $work, Wine started, and
# at exit the processes in $pids ended, Wine stopped and $work removed.
wine_test_begin() {
    [ -x "$2" ] || { echo "FAIL: no velmo-house at $2 (build the Linux tree first)"; exit 1; }
    work=$(mktemp -d)
    pids=()
    trap wine_test_end EXIT
    trap "exit 1" TERM INT
    wine_start "$1" || exit 1
}
wine_test_end() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    wine_stop
    wait 2>/dev/null
    rm -rf "$work"
}
