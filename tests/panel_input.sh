# panel_input.sh: real X input to the panel's window $wid, sourced by the
# end-to-end tests of the Linux and the Windows build.
# Client-area coordinates of the controls' centres, from the form's layout.
click_at() { xdotool mousemove --window "$wid" "$1" "$2" click 1; sleep 0.3; }
click_upload() { click_at $((341 + 87)) $((310 + 25)); }
click_save() { click_at $((294 + 72)) $((247 + 15)); }
click_fan() { click_at $((2 + 22 + 60)) $((1 + 202 + 16)); }
type_into() {   # type_into X Y TEXT
    click_at "$1" "$2"
    xdotool key --clearmodifiers ctrl+a BackSpace
    [ -n "$3" ] && xdotool type --delay 20 -- "$3"
    sleep 0.1
}
delay_field() { echo $((295 + 70)) $((113 + 10)); }
duration_field() { echo $((295 + 70)) $((144 + 10)); }
from_field() { echo $((295 + 24)) $((211 + 13)); }
to_field() { echo $((389 + 24)) $((211 + 13)); }
pick_first_sensor() {   # from the lower bound field, Shift+Tab reaches the sensor list
    read -r x y <<<"$(from_field)"
    click_at "$x" "$y"
    xdotool key --clearmodifiers shift+Tab Home
    sleep 0.2
}
com_list() { echo $((177 + 61)) $((333 + 11)); }
