# panel_input.sh: real X input to the panel's window $wid, for the
# end-to-end tests of both builds. Where each control stands comes from the
# panel's own layout table, printed by velmo-facts ($facts). After each click
# and each typed text it runs $input_wait, where a test sets it: a command
# that waits until the panel has handled the input.
layout=$("$facts" layout)
read -r frame_width frame_height <<<"$(awk '$1 == "frame" { print $2, $3 }' <<<"$layout")"
centre() {   # centre CONTROL: its centre in the client area
    awk -v c="$1" '$1 == c { print $2 + int($4 / 2), $3 + int($5 / 2) }' <<<"$layout"
}
input_done() { [ -z "${input_wait:-}" ] || "$input_wait"; }
click_on() {   # click_on CONTROL
    local x y
    read -r x y <<<"$(centre "$1")"
    xdotool mousemove --window "$wid" "$x" "$y" click 1
    input_done
}
click_upload() { click_on WxButton8; }
click_save() { click_on WxButton9; }
click_fan() { click_on WxButton5; }
type_into() {   # type_into CONTROL TEXT
    click_on "$1"
    xdotool key --clearmodifiers ctrl+a BackSpace
    if [ -n "$2" ]; then xdotool type --delay 20 -- "$2"; fi
    input_done
}
