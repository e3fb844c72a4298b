#!/bin/bash
# What velmo.exe shows under Wine, on the display in $DISPLAY, driven with
# real X input and read from the X screen:
#  - the focus ring of each green button (the upload button and the
#    selected actuator's) goes round it at 3:1 or more against the green and
#    against the panel, as Uložit's does against its face, and the access letters of Uložit and Nahrát vše do
#    domku are underlined (button_look.py on xwd's pictures of the screen);
#  - every value the checks accept, as the fields show it after a save,
#    fits whole inside the field's text area, at 96 and at 144 DPI, each in
#    a Wine prefix of its own (panelcheck.exe fields);
#  - the pointer on the COM list brings up its tooltip.
#
#   look_test.sh BUILD VELMO_EXE PANELCHECK_EXE BOXTEXT_EXE
set -u
build=$1 velmo=$2 panelcheck=$3 boxtext=$4
here=$(dirname "$0")
. "$here/wine_env.sh"
. "$here/../checks.sh"

wine_panel_test_begin

# --- Wine at a DPI, and the panel -------------------------------------------

# start_at DPI: a Wine session of the prefix for that DPI, and the panel in
# it with a settings file of its own, under Czech regional settings, once it
# answers and has the focus.
start_at() {
    local dpi=$1
    wine_start_at_dpi "$build/look-$dpi" "$dpi" || return 1
    LC_ALL=cs_CZ.UTF-8 wine "$velmo" --settings "$(winepath -w "$work/settings.$dpi.ini")" 2>>"$work/velmo.err" &
    panel=$!
    wid=$(window_of '^Velmo') || { echo "FAIL: no window at $dpi dpi"; cat "$work/velmo.err"; return 1; }
    answers || { echo "FAIL: the window does not answer"; return 1; }
    wait_until 5 focused || { echo "FAIL: the window did not get the focus"; return 1; }
}
focused() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$wid" ]; }
answers() { wine "$boxtext" --answers Velmo; }
key() { xdotool key --clearmodifiers "$@"; answers; }

# The control with the focus: "CLASS<TAB>TEXT<TAB>X Y WIDTH HEIGHT".
focus_line() { wine "$panelcheck" focus 2>/dev/null | tr -d '\r'; }
focus_is() { [ "$(focus_line | cut -f 2)" = "$1" ]; }   # focus_is TEXT
# tab_to TEXT: Tab until the control of that window text has the focus.
tab_to() {
    local _
    for _ in $(seq 1 20); do
        focus_is "$1" && return 0
        key Tab
    done
    focus_is "$1"
}

# --- pictures of the screen -------------------------------------------------

margin=4
# shot RECT FILE: the screen's pixels of RECT ("X Y WIDTH HEIGHT") and
# $margin around it, as a PPM file.
shot() {
    local x y w h
    read -r x y w h <<<"$1"
    xwd -root -silent | xwdtopnm 2>/dev/null | pnmdepth 255 |
        pnmcut -left $((x - margin)) -top $((y - margin)) -width $((w + 2 * margin)) -height $((h + 2 * margin)) >"$2"
}
# shot_changed RECT BEFORE FILE: a picture that differs from BEFORE (once
# the control has drawn itself anew).
shot_changed() {
    shot "$1" "$3" && ! cmp -s "$2" "$3"
}
# settled_shot RECT FILE: pictures until two in a row agree (the control
# has drawn all it had to), the last in FILE.
settled_shot() {
    shot "$1" "$2" && wait_until 5 shot_same "$1" "$2"
}
shot_same() {
    shot "$1" "$2.next" && cmp -s "$2" "$2.next" || { mv "$2.next" "$2"; false; }
}
# The pointer stands on no button: on the heading over the fields.
park_pointer() {
    xdotool mousemove --window "$wid" 300 20
    answers
}

# ring NAME TEXT BEFORE_RECT: the button of window text TEXT, pictured in
# BEFORE without the focus, is given the focus with Tab or Shift+Tab; its
# ring is measured against that picture.
ring_of() {
    local name=$1 text=$2 rect
    wait_until 5 focus_is "$text" || { echo "   the focus is on: $(focus_line)"; return 1; }
    rect=$(focus_line | cut -f 3)
    wait_until 5 shot_changed "$rect" "$work/$name.before" "$work/$name.after" || return 1
    settled_shot "$rect" "$work/$name.after"
    python3 "$here/button_look.py" ring "$margin" "$work/$name.before" "$work/$name.after" | sed 's/^/   /'
    return "${PIPESTATUS[0]}"
}
underlined() {   # underlined PICTURE
    python3 "$here/button_look.py" underline "$margin" "$1" | sed 's/^/   /'
    return "${PIPESTATUS[0]}"
}
rect_of_focus() { focus_line | cut -f 3; }
tooltip_shown() { wine "$panelcheck" tooltip >/dev/null 2>&1; }
tooltip_under_pointer() {
    local x y w h
    tab_to "COM 1" || return 1
    read -r x y w h <<<"$(rect_of_focus)"
    key Tab
    xdotool mousemove $((x + w / 2)) $((y + h / 2))
    answers
    xdotool mousemove_relative 1 1
    wait_until 5 tooltip_shown
}

# --- the green buttons at 96 DPI ----------------------------------------------

if start_at 96; then
    park_pointer
    # The upload button, then Uložit after it in the tab order: the upload
    # button pictured without the focus and with it again (Shift+Tab).
    tab_to "&Nahrát vše do domku"
    rect_upload=$(rect_of_focus)
    key Tab
    wait_until 5 focus_is "&Uložit"
    rect_save=$(rect_of_focus)
    settled_shot "$rect_upload" "$work/upload.before"
    key shift+Tab
    check "the focused upload button has a ring at 3:1 against its green and the panel" \
        ring_of upload "&Nahrát vše do domku"
    check "the N of Nahrát vše do domku is underlined" underlined "$work/upload.before"
    # Uložit without the focus, now that the upload button has it.
    settled_shot "$rect_save" "$work/save.before"
    check "the U of Uložit is underlined" underlined "$work/save.before"
    key Tab
    check "the focused Uložit has a ring at 3:1 against its face and the panel" ring_of save "&Uložit"

    # The selected actuator: chosen with Space, green; then without the
    # focus (Tab) and with it again (Shift+Tab).
    tab_to "Ventilátor"
    key space
    rect_fan=$(rect_of_focus)
    key Tab
    settled_shot "$rect_fan" "$work/fan.before"
    key shift+Tab
    check "the focused selected actuator has a ring at 3:1 against its green and the panel" \
        ring_of fan "Ventilátor"

    # The COM list's tooltip, under the pointer moved onto the list (the
    # focus elsewhere).
    check "the pointer on the COM list brings up its tooltip" tooltip_under_pointer
    wine "$panelcheck" tooltip | tr -d '\r' | sed 's/^/   /'
fi
wine_panel_stop

# --- the fields' texts at 96 and 144 DPI ----------------------------------------

# The widest texts each field takes (the most digits its column carries, a
# sign, the separator), typed after the field's access key (which selects
# its text) and saved with Enter, one round for all four fields at a time:
# Zpoždění, Trvání, Rozsah od and Rozsah do (which Tab reaches from Rozsah
# od). Rows: delay duration from to.
rounds=(
    "288,88 288,88 -49,9 -49,9"
    "0,0008 -0,888 -50 -50"
    "300 -1 99,99 99,99"
    "88,888 88,888 88,88 88,88"
    "0 300 -8,88 -8,88"
    "288,88 -1 100 100"
)
type_text() { xdotool type --delay 20 -- "$1"; }
# fields_fit DPI ROW: the row typed and saved; each field shows its value,
# whole inside the field's text area.
fields_fit() {
    local dpi=$1 delay duration from to text
    read -r delay duration from to <<<"$2"
    xdotool key --clearmodifiers alt+z; type_text "$delay"
    xdotool key --clearmodifiers alt+t; type_text "$duration"
    xdotool key --clearmodifiers alt+r; type_text "$from"
    xdotool key --clearmodifiers Tab; type_text "$to"
    key Return
    wine "$panelcheck" fields "$dpi" | tr -d '\r' >"$work/fields"
    local status=${PIPESTATUS[0]}
    sed 's/^/   /' "$work/fields"
    for text in "$delay" "$duration" "$from" "$to"; do
        grep -qF "\"$text\" takes" "$work/fields" || { echo "   no field shows $text"; status=1; }
    done
    return "$status"
}
for dpi in 96 144; do
    if start_at "$dpi"; then
        tab_to "Ventilátor"
        key space
        for row in "${rounds[@]}"; do
            check "at $dpi dpi, saved, \"$row\" each fit whole inside the field's text area" fields_fit "$dpi" "$row"
        done
    else
        check "the panel starts at $dpi dpi" false
    fi
    wine_panel_stop
done

checks_done
