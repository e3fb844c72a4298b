#!/bin/bash
# What a screen reader gets of the panel: its objects read over the AT-SPI
# bus, as Orca reads them (tests/atspi_read.py), with the panel driven by
# real X input on $DISPLAY.
#
#   atspi_test.sh BUILD
#
# It runs on a session bus of its own (dbus-run-session), on which the
# accessibility bus and its registry start when the panel first asks for
# them, and they end with it.
set -u
build=$1
if [ -z "${VELMO_OWN_SESSION_BUS:-}" ]; then
    exec env VELMO_OWN_SESSION_BUS=1 dbus-run-session -- "$0" "$@"
fi
# The window tests' display keeps the toolkit off the bus; here it is on.
unset NO_AT_BRIDGE
here=$(dirname "$0")
facts=$build/velmo-facts
reader=$here/atspi_read.py
work=$(mktemp -d)
panel=
pids=()
cleanup() {
    [ -n "$panel" ] && kill "$panel" 2>/dev/null
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

. "$here/checks.sh"

# A house on COM 1, for the upload's announcement.
house=$build/velmo-house
start_house house || exit 1
VELMO_COM1=$work/house "$build/velmo" --settings "$work/velmo.ini" 2>"$work/velmo.err" &
panel=$!
wid=$(panel_window "$panel") || { echo "FAIL: no window"; cat "$work/velmo.err"; exit 1; }
. "$here/panel_input.sh"

# reads WHAT: the reader's WHAT of the panel equals what stdin gives, within 20 s.
reads() {
    cat >"$work/expected"
    "$reader" "$panel" "$1" "$work/expected" 20
}

# The window as it is read: each field and list named as its label says and
# labelled by it (the range's bounds by their own names alone), each label the label of its own field, the headings of
# nothing, the buttons named by their texts, the actuators toggle buttons.
{
    printf 'frame\tVelmo – velmo.ini\t\n'
    printf 'filler\t\t\npanel\t\t\npanel\t\t\npanel\t\t\n'
    "$facts" actuators | while read -r name; do printf 'toggle button\t%s\t\n' "$name"; done
    cat <<'EOF'
label	Akční prvky	
label	Nastavení akčního prvku:	
combo box	Senzor	labelled-by:Senzor:
text	Rozsah od	
text	Rozsah do	
label	< T <	
label	Rozsah:	
label	Senzor:	label-for:Senzor
label	Trvání:	label-for:Trvání
label	Zpoždění:	label-for:Zpoždění
text	Trvání	labelled-by:Trvání:
text	Zpoždění	labelled-by:Zpoždění:
push button	Nahrát vše do domku	
push button	Uložit	
combo box	COM port s domkem	labelled-by:COM port s domkem:
label	COM port s domkem:	label-for:COM port s domkem
separator		
EOF
} >"$work/tree"
check "every control is read with its name, its role and its label" reads tree <"$work/tree"

# What Orca speaks for each field and list, and the key where-am-I names:
# each its own name, and only its own key (Alt+R is the lower bound's).
cat >"$work/fields" <<'EOF'
combo box	Senzor:	<Alt>s
text	Rozsah od	<Alt>r
text	Rozsah do	
text	Trvání:	<Alt>t
text	Zpoždění:	<Alt>z
combo box	COM port s domkem:	<Alt>c
EOF
check "each field is spoken by its own name with its own key" reads fields <"$work/fields"

# toggles_with CHOSEN: each actuator, the one named CHOSEN checked and pressed.
toggles_with() {
    "$facts" actuators | while read -r name; do
        if [ "$name" = "$1" ]; then printf '%s\tchecked pressed\n' "$name"; else printf '%s\t\n' "$name"; fi
    done
}
check "before any choice no actuator reads as pressed" reads toggles < <(toggles_with "")
blind=$("$facts" actuators | sed -n 7p)
light2=$("$facts" actuators | sed -n 2p)
click_on WxButton7
check "after a click on $blind it alone reads as pressed" reads toggles < <(toggles_with "$blind")
click_on WxButton2
check "after a click on $light2 the choice moves to it" reads toggles < <(toggles_with "$light2")
# announced ACTION...: while ACTION runs, the panel announces the lines that
# stdin gives, in that order, within 20 s.
announced() {
    local listener
    cat >"$work/announced"
    rm -f "$work/listening"
    "$reader" "$panel" announcements "$work/announced" 20 "$work/listening" &
    listener=$!
    wait_until 10 test -e "$work/listening" || { kill "$listener"; return 1; }
    "$@"
    wait "$listener"
}
save_twice() { click_save; click_save; }
upload_twice() { click_upload; wait_uploads house 1; click_upload; wait_uploads house 2; }
click_fan
check "each save is announced, the second too" announced save_twice <<'EOF'
Uloženo: Ventilátor.
Uloženo: Ventilátor.
EOF
check "each upload is announced, with its port" announced upload_twice <<'EOF'
Nahráno do domku, COM 1.
Nahráno do domku, COM 1.
EOF
checks_done
