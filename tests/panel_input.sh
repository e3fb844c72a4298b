# panel_input.sh: real X input to the panel's window $wid, for the
# end-to-end test of the Windows build. Where each control stands comes from
# the panel's own layout table, printed by velmo-facts ($facts).
layout=$("$facts" layout)
centre() {   # centre CONTROL: its centre in the client area
    awk -v c="$1" '$1 == c { print $2 + int($4 / 2), $3 + int($5 / 2) }' <<<"$layout"
}
click_at() { xdotool mousemove --window "$wid" "$1" "$2" click 1; sleep 0.3; }
click_on() {   # click_on CONTROL
    local x y
    read -r x y <<<"$(centre "$1")"
    click_at "$x" "$y"
}
click_upload() { click_on WxButton8; }
click_save() { click_on WxButton9; }
click_fan() { click_on WxButton5; }
type_into() {   # type_into CONTROL TEXT
    click_on "$1"
    xdotool key --clearmodifiers ctrl+a BackSpace
    [ -n "$2" ] && xdotool type --delay 20 -- "$2"
    sleep 0.1
}
