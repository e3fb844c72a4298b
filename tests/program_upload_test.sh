#!/bin/bash
# velmo --upload as a script runs it: no display, velmo-house as the house.
# Each case gives its exit status, what reached the house and what velmo
# wrote to standard error.
set -u
velmo=$1
house=$2
shim=$3    # preloaded, it records the syncs and renames in $VELMO_SYNC_LOG
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
. "$(dirname "$0")/checks.sh"
unset DISPLAY WAYLAND_DISPLAY
export XDG_CONFIG_HOME=$work/config
settings=$XDG_CONFIG_HOME/velmo/settings.ini

# start_house NAME [OPTIONS...] and stop_house (checks.sh): velmo-house
# linked at $work/NAME.
# The house stays on the line after the upload (with --once it would hang
# up at once, and a hang-up while the port drains fails the upload).
decoded() {   # decoded NAME: the house decoded one valid upload message within 5 s
    wait_uploads "$1" 1
    grep -q '^upload received:' "$work/$1.out" && ! grep -q '^not a valid' "$work/$1.out"
}
run() {   # run NAME ARGS...: velmo with ARGS, its status in $status, its output in $work/NAME.*
    local name=$1; shift
    timeout 20 "$@" >"$work/$name.stdout" 2>"$work/$name.stderr"
    status=$?
}
said() { grep -qF -- "$2" "$work/$1.stderr"; }
nothing_received() { [ ! -s "$work/$1.raw" ]; }

# The shim, preloaded, records the syncs, renames and device opens.
preload=$shim
# A sanitizer's run-time must come first of all the libraries.
asan=$(ldd "$velmo" | awk '$1 ~ /^libasan\.so/ { print $3 }')
[ -z "$asan" ] || preload="$asan $shim"

# --- sent -------------------------------------------------------------------

start_house sent || exit 1
run sent env VELMO_COM1="$work/sent" "$velmo" --upload
check "sent: status 0 (got $status: $(cat "$work/sent.stderr"))" test "$status" = 0
check "the house decoded a valid upload message" decoded sent
check "byte for byte the default message" cmp -s "$work/sent.raw" <(expected_message)
stop_house
# One line on standard output says where the line went.
check "where it went, on standard output ($(cat "$work/sent.stdout"))" \
    grep -qxE "velmo: nahráno do domku: COM 1 = $work/sent \(VELMO_COM1\), 197 znaků, [0-9]+,[0-9]{2} s" \
    "$work/sent.stdout"
check "and nothing more" test "$(wc -l <"$work/sent.stdout")" = 1
check "the user's file remembers the upload" grep -qx 'house = uploaded' "$settings"

start_house port3 || exit 1
run port3 env VELMO_COM3="$work/port3" "$velmo" --upload --port 3
check "--port 3 sends over COM 3 (status $status)" test "$status" = 0
check "and the house decoded it" decoded port3
stop_house

# A profile of a person's own making: the fan edited, COM 2 remembered.
profile="$work/my house.ini"
{
    printf 'version = 1\n[general]\nport = 2\nhouse = changed\n'
    for n in 1 2 3 4 5 6 7; do
        delay=0; [ "$n" = 5 ] && delay=42.5
        printf '[actuator%d]\ndelay = %s\nduration = -1\nsensor = 4\nrange_from = 20\nrange_to = 25\n' "$n" "$delay"
    done
} >"$profile"
cp "$settings" "$work/user.before"
start_house profile || exit 1
run profile env VELMO_COM2="$work/profile" "$velmo" --upload --settings "$profile"
check "a profile goes to its remembered COM 2 (status $status: $(cat "$work/profile.stderr"))" test "$status" = 0
check "and the house decoded it" decoded profile
block_length=${#default_block}
fifth=$(cut -c $((4 * block_length + 1))-$((5 * block_length)) "$work/profile.raw")
check "the fan's block carries the profile's delay (\"$fifth\")" test "$fifth" = "42.500 -1.000 4 20.00 25.00 "
check "the profile remembers the upload and its port" grep -qx 'house_port = 2' "$profile"
check "the user's own file is left alone" cmp -s "$settings" "$work/user.before"
stop_house

# --- the house's device ------------------------------------------------------

# A profile that names its device: the upload goes there with no variable
# set, says where on standard output, and the name stays as written.
device_profile() {   # device_profile FILE DEVICE-LINES: a profile of the defaults with those [general] lines
    {
        printf 'version = 1\n[general]\nport = 1\n%s\nhouse = changed\n' "$2"
        for n in 1 2 3 4 5 6 7; do
            printf '[actuator%d]\ndelay = 0\nduration = -1\nsensor = 4\nrange_from = 20\nrange_to = 25\n' "$n"
        done
    } >"$1"
}
byhand=$work/by-hand.ini
device_profile "$byhand" "device = $work/byhand   ; the house on the cottage's adapter"
start_house byhand || exit 1
run byhand env -u VELMO_COM1 "$velmo" --upload --settings "$byhand"
check "device = a link to the house: status 0 (got $status: $(cat "$work/byhand.stderr"))" test "$status" = 0
check "and the house decoded it" decoded byhand
check "where it went ($(cat "$work/byhand.stdout"))" \
    grep -qxE "velmo: nahráno do domku: COM 1 = $work/byhand, 197 znaků, [0-9]+,[0-9]{2} s" "$work/byhand.stdout"
check "the device's line stays as written" grep -qxF "device = $work/byhand   ; the house on the cottage's adapter" \
    "$byhand"
run byhand-quiet env -u VELMO_COM1 "$velmo" --upload --settings "$byhand" --quiet
check "--quiet: status 0 (got $status)" test "$status" = 0
check "--quiet: the house got it too" wait_uploads byhand 2
check "--quiet: nothing on standard output" test ! -s "$work/byhand-quiet.stdout"
check "--quiet: nor on standard error" test ! -s "$work/byhand-quiet.stderr"
stop_house

# The device is gone: nothing is opened to be written to, whatever COM 1
# stands for now; the failure names the adapter, and the file stays.
missing=$work/missing.ini
device_profile "$missing" "device = $work/unplugged
device_name = FT232R USB UART"
cp "$missing" "$work/missing.before"
rm -f "$work/open.log"
run missing-device env -u VELMO_COM1 LD_PRELOAD="$preload" VELMO_SYNC_LOG="$work/open.log" \
    "$velmo" --upload --settings "$missing"
check "a missing device: status 1 (got $status)" test "$status" = 1
check "no device was opened to be written to ($(grep '^open' "$work/open.log" 2>/dev/null | tr '\n' ' '))" \
    bash -c "! grep -q '^open' '$work/open.log' 2>/dev/null"
check "the upload's line names the device ($(sed -n 1p "$work/missing-device.stderr"))" \
    grep -q "^velmo: COM 1 ($work/unplugged): open: the house's device is not there; COM 1 is now " \
    <(sed -n 1p "$work/missing-device.stderr")
check "the reason names the adapter, the remedy what to do" \
    grep -qxF "velmo: Adaptér domku „FT232R USB UART“ ($work/unplugged) není připojen; $(
        sed -n 's/^velmo: Adaptér domku .* není připojen; \(COM 1 .*\)\. Připojte.*/\1/p' \
            "$work/missing-device.stderr"). Připojte ho, nebo port domku zvolte znovu v seznamu COM portů (z příkazové řádky volbou --port N); nic nebylo odesláno." \
    <(sed -n 2p "$work/missing-device.stderr")
check "the file is left as it was" cmp -s "$missing" "$work/missing.before"

# Named by hand, it is checked as every value is.
for value in "" "ttyUSB0"; do
    device_profile "$work/odd-device.ini" "device = $value"
    run odd-device env -u VELMO_COM1 "$velmo" --upload --settings "$work/odd-device.ini"
    check "device = '$value': status 2 (got $status)" test "$status" = 2
    check "device = '$value': the line is named" grep -q "\[general\] device (řádek 4): .* není cesta k zařízení" \
        "$work/odd-device.stderr"
done

# --defaults sends the defaults (over COM 1, theirs) and leaves the settings
# file as it is, byte for byte: the user's own, or a profile named with
# --settings, both made and uploaded by the cases above.
defaults_leave() {   # defaults_leave NAME FILE [ARGS...]: velmo --upload --defaults ARGS, FILE unchanged
    local name=$1 file=$2; shift 2
    cp "$file" "$work/$name.before"
    local was; was=$(stat -c '%i %.9Y' "$file")
    start_house "$name" || exit 1
    run "$name" env VELMO_COM1="$work/$name" VELMO_COM2="$work/no-such-device" "$velmo" --upload --defaults "$@"
    check "--defaults ($name): status 0 (got $status: $(cat "$work/$name.stderr"))" test "$status" = 0
    check "the house decoded it" decoded "$name"
    check "byte for byte the default message" cmp -s "$work/$name.raw" <(expected_message)
    stop_house
    check "$file is left byte for byte as it was" cmp -s "$file" "$work/$name.before"
    check "the very same file, untouched (inode and time: $was)" test "$(stat -c '%i %.9Y' "$file")" = "$was"
}
defaults_leave defaults-user "$settings"
defaults_leave defaults-profile "$profile" --settings "$profile"

# --- the save ---------------------------------------------------------------

# The upload's save writes a new file beside the old one, syncs it whole,
# renames it over the old one, and then syncs the folder, so that a power
# cut leaves one whole version of the file. The shim records what the
# program did, in order.
# The file must change for it to be written: the upload before may have
# been in this very second, and a write that changes nothing is left out.
sed -i 's/^house = uploaded$/house = changed/' "$profile"
start_house synced || exit 1
run synced env LD_PRELOAD="$preload" VELMO_SYNC_LOG="$work/sync.log" VELMO_COM2="$work/synced" \
    "$velmo" --upload --settings "$profile"
check "recorded: status 0 (got $status: $(cat "$work/synced.stderr"))" test "$status" = 0
check "and the house decoded it" decoded synced
stop_house
check "the profile remembers the upload" grep -qx 'house = uploaded' "$profile"
# What happened to the profile: "renamed" once a file was renamed onto it,
# then "synced" if that file had been synced at its final size before the
# rename, "folder" if the folder was synced after it.
save_order() {
    awk -F'\t' -v target="$(realpath "$profile")" -v size="$(stat -c %s "$profile")" '
        function folder_of(path) { sub(/\/[^\/]*$/, "", path); return path }
        $1 == "sync" && $4 == 0 { synced[$2] = $3 }
        $1 == "sync" && renamed && $2 == folder_of(target) { folder = 1 }
        $1 == "rename" && $3 == target && $4 == 0 {
            renamed = 1; whole = ($2 in synced) && synced[$2] == size; folder = 0
        }
        END { printf "%s%s%s\n", renamed ? "renamed" : "", whole ? " synced" : "", folder ? " folder" : "" }
    ' "$work/sync.log"
}
order=$(save_order)
check "a new file was renamed over the profile ($order)" test "${order%% *}" = renamed
check "synced whole before the rename ($order)" grep -qw synced <<<"$order"
check "and the folder synced after it ($order)" grep -qw folder <<<"$order"

# --- not sent ---------------------------------------------------------------

run missing env VELMO_COM4="$work/no-such-device" "$velmo" --upload --port 4
check "missing port: status 1 (got $status)" test "$status" = 1
check "the upload's line names the port and the reason" \
    said missing "velmo: COM 4 ($work/no-such-device): open: No such file or directory"

start_house stall --stall || exit 1
run stall env VELMO_COM1="$work/stall" "$velmo" --upload --port 1
check "stopped line: status 1 (got $status)" test "$status" = 1
check "the upload's line says the line took nothing" \
    said stall "velmo: COM 1 ($work/stall): write: the line took nothing for 1000 ms"
stop_house
check "nothing was decoded" test "$(grep -c '^upload received:' "$work/stall.out")" = 0

# --- an unreadable or missing settings file ---------------------------------

start_house unreadable || exit 1
head -c 4096 /dev/urandom >"$work/broken.ini"
cp "$work/broken.ini" "$work/broken.orig"
run unreadable env VELMO_COM1="$work/unreadable" "$velmo" --upload --settings "$work/broken.ini"
check "unreadable file: status 2 (got $status)" test "$status" = 2
check "it names the file" said unreadable "$work/broken.ini"
check "nothing was sent" nothing_received unreadable
kept() { ls "$work"/broken.ini.unreadable-* >/dev/null 2>&1 && cmp -s "$work"/broken.ini.unreadable-* "$work/broken.orig"; }
check "the original is kept beside it" kept

run noprofile env VELMO_COM1="$work/unreadable" "$velmo" --upload --settings "$work/typo.ini"
check "a profile that does not exist: status 2 (got $status)" test "$status" = 2
check "it names the file" said noprofile "$work/typo.ini"
check "nothing was sent" nothing_received unreadable
check "and no file was made" test ! -e "$work/typo.ini"
stop_house

# --- bad usage --------------------------------------------------------------

bad_usage=(
    "--bogus"
    "--upload --port 0"
    "--upload --port 10"
    "--upload --port x"
    "--port 3"
    "--upload extra"
    "--settings"
)
for args in "${bad_usage[@]}"; do
    # shellcheck disable=SC2086
    run usage "$velmo" $args
    check "velmo $args: status 2 (got $status)" test "$status" = 2
    check "velmo $args: says so on standard error" test -s "$work/usage.stderr"
done

run help "$velmo" --help
check "--help: status 0 (got $status)" test "$status" = 0
for option in --settings --defaults --upload --port --version; do
    check "--help lists $option" grep -q -- "$option" "$work/help.stdout"
done
run version "$velmo" --version
check "--version: status 0, \"velmo\" and a version" grep -qx 'velmo [0-9][0-9.]*' "$work/version.stdout"
check "--help names --settings' value FILE and --port's N, as their texts do" \
    bash -c "grep -q -- '--settings=FILE' '$work/help.stdout' && grep -q -- '--port=N' '$work/help.stdout' &&
             ! grep -q '<str>\\|<num>' '$work/help.stdout'"

# --- after a failed upload, the remedy of its box --------------------------

# The line of the failure, then the reason and remedy the box gives, in Czech.
check "missing port: the upload's line comes first" \
    test "$(sed -n 1p "$work/missing.stderr")" = "velmo: COM 4 ($work/no-such-device): open: No such file or directory"
check "then the box's remedy" \
    grep -qx 'velmo: Port nebyl nalezen: zařízení neexistuje\. .*proměnnou prostředí VELMO_COMn\.' \
    <(sed -n 2p "$work/missing.stderr")
check "stopped line: then the box's remedy" \
    grep -qx 'velmo: Domek nepřijímá data: linka je zastavena řízením toku (XOFF)\. .*' <(sed -n 2p "$work/stall.stderr")
check "and nothing more" test "$(wc -l <"$work/missing.stderr") $(wc -l <"$work/stall.stderr")" = "2 2"

# --- the window without a display -------------------------------------------

# One line naming the cause and status 2, instead of the toolkit's message.
free_display=
for n in $(seq 4242 4342); do [ -e "/tmp/.X11-unix/X$n" ] || { free_display=:$n; break; }; done
while IFS='|' read -r name display text; do
    run "$name" env ${display:+DISPLAY=$display} "$velmo" --settings "$work/window.ini"
    check "$name: status 2 (got $status)" test "$status" = 2
    check "$name: one line on standard error: \"$text\" ($(head -c 300 "$work/$name.stderr"))" \
        bash -c "[ \"\$(cat '$work/$name.stderr')\" = '$text' ]"
    check "$name: nothing on standard output" test ! -s "$work/$name.stdout"
done <<END
no display||velmo: no display for the window: DISPLAY is not set (--upload needs none)
a display that is not there|$free_display|velmo: the display $free_display cannot be opened
END
check "and no settings file was made" test ! -e "$work/window.ini"


# --- names that are bytes, under the C locale (as cron runs it) ------------

# A name in UTF-8 ("ř"), and one that is no UTF-8 at all ("č" in Latin-2),
# shown escaped in a message. Each upload makes its file at exactly that
# name; HOME differs from the password database's home, which is never asked.
utf8_name=$'chata-\xc5\x99'
raw_name=$'chata-\xe8'
start_house bytes || exit 1
uploads=0
remembers() { grep -qx 'house = uploaded' "$1"; }
for name in "$utf8_name" "$raw_name"; do
    shown=$(printf '%q' "$name")
    run bytes env -u XDG_CONFIG_HOME LC_ALL=C HOME="$work/home-$name" VELMO_COM1="$work/bytes" "$velmo" --upload
    check "HOME $shown: status 0 (got $status: $(cat "$work/bytes.stderr"))" test "$status" = 0
    check "HOME $shown: the file is made there" remembers "$work/home-$name/.config/velmo/settings.ini"
    run bytes env LC_ALL=C HOME=/nonexistent XDG_CONFIG_HOME="$work/config-$name" VELMO_COM1="$work/bytes" \
        "$velmo" --upload
    check "XDG_CONFIG_HOME $shown: status 0 (got $status: $(cat "$work/bytes.stderr"))" test "$status" = 0
    check "XDG_CONFIG_HOME $shown: the file is made there" remembers "$work/config-$name/velmo/settings.ini"
    cp "$profile" "$work/$name.ini"
    run bytes env LC_ALL=C VELMO_COM2="$work/bytes" "$velmo" --upload --settings "$work/$name.ini"
    check "--settings $shown: status 0 (got $status: $(cat "$work/bytes.stderr"))" test "$status" = 0
    check "--settings $shown: that file remembers the upload" remembers "$work/$name.ini"
    uploads=$((uploads + 3))
done
wait_uploads bytes "$uploads"
check "the house decoded all $uploads uploads" test "$(uploads_in bytes)" = "$uploads"
stop_house
check "nothing was made at a decoded or replaced name" \
    test "$(find "$work" -maxdepth 1 -name 'home-*' | wc -l)" = 2

run rawmissing env LC_ALL=C VELMO_COM1="$work/no-house" "$velmo" --upload --settings "$work/typo-$raw_name.ini"
check "a missing profile with a name that is not UTF-8: status 2 (got $status)" test "$status" = 2
check "the message shows its name escaped" \
    said rawmissing "velmo: soubor nastavení $work/typo-chata-\\xE8.ini neexistuje; nic nebylo odesláno."
check "the message is UTF-8" iconv -f UTF-8 -t UTF-8 "$work/rawmissing.stderr" -o /dev/null

# A profile whose folder is the fault: the line says why, in the words a
# save there says it; a profile that is merely missing keeps its line.
touch "$work/a-file"
while IFS='|' read -r name profile reason; do
    run "$name" env LC_ALL=C VELMO_COM1="$work/no-house" "$velmo" --upload --settings "$work/$profile"
    check "$name: status 2 (got $status)" test "$status" = 2
    check "$name: the line gives the reason (got: $(cat "$work/$name.stderr"))" \
        said "$name" "velmo: soubor nastavení $work/$profile $reason; nic nebylo odesláno."
done <<EOF
notfolder|a-file/chata.ini|nelze přečíst: část cesty není složka (Not a directory)
notfolderabove|a-file/domky/chata.ini|nelze přečíst: část cesty není složka (Not a directory)
nofolder|no-folder/chata.ini|nelze přečíst: složka neexistuje (No such file or directory)
nofile|chata-missing.ini|neexistuje
EOF

# --- ports that are no port -------------------------------------------------

run emptyvar env VELMO_COM1= "$velmo" --upload --defaults
check "an empty VELMO_COM1: status 1 (got $status)" test "$status" = 1
check "the line names the variable" said emptyvar "velmo: COM 1 (no device): open: VELMO_COM1 is set but empty"
run ptmx env VELMO_COM1=/dev/ptmx "$velmo" --upload --defaults
check "/dev/ptmx: status 1 (got $status)" test "$status" = 1
check "the line says it is no serial device" \
    said ptmx "velmo: COM 1 (/dev/ptmx): open: a pseudo-terminal master, not a serial device"

# --- an option given twice --------------------------------------------------

start_house twice || exit 1
given_twice=(
    "--upload --upload"
    "--upload --port 1 --port 2"
    "--upload --settings $work/a.ini --settings $work/b.ini"
    "--upload --settings=$work/a.ini --settings=$work/a.ini"
    "--upload --defaults --defaults"
)
for args in "${given_twice[@]}"; do
    # shellcheck disable=SC2086
    run twice env VELMO_COM1="$work/twice" VELMO_COM2="$work/twice" "$velmo" $args
    check "velmo $args: status 2 (got $status)" test "$status" = 2
    check "velmo $args: says which option" said twice "is given more than once"
done
stop_house
check "nothing was sent" nothing_received twice

# --- a damaged file is kept once; one that cannot be kept is left ---------

# The damaged file above, twice more: the copy of the first run is found,
# no other is made, and nothing is sent.
start_house refused || exit 1
for n in 2 3; do
    run "damaged$n" env VELMO_COM1="$work/refused" "$velmo" --upload --settings "$work/broken.ini"
    check "run $n on the damaged file: status 2 (got $status)" test "$status" = 2
    check "run $n names the copy it found" said "damaged$n" "už je uschován jako $work/broken.ini.unreadable-"
done
check "three runs left one copy" test "$(find "$work" -maxdepth 1 -name 'broken.ini.unreadable-*' | wc -l)" = 1
check "the damaged file is as it was" cmp -s "$work/broken.ini" "$work/broken.orig"

# As root, in a mount namespace of its own on tmpfs: devices, a FIFO and a
# folder at the path; a damaged file on a full disk; a file the user (nobody)
# may not read. Each is refused with status 2 and its reason, twice, left as
# it was, and nothing is sent. The user's own file ($XDG_CONFIG_HOME) is the
# path where a refused file must never turn into the defaults.
if [ "$(id -u)" = 0 ]; then
    odd=$work/odd
    mkdir "$odd" "$work/bin"
    # For nobody: the way to the closed file's folder, and the program.
    chmod 711 "$work"
    cp "$velmo" "$work/bin/velmo"
    chmod 755 "$work/bin" "$work/bin/velmo"
    head -c 16384 /dev/urandom >"$work/full.orig"
    namespace=0
    unshare --mount --propagation private bash -s "$work/bin/velmo" "$odd" "$work" <<'NAMESPACE' >"$work/odd.log" 2>&1 || namespace=$?
set -eu
velmo=$1; odd=$2; work=$3
mount -t tmpfs -o size=512k,mode=0755 velmo-odd "$odd"
listing() { find "$1" -mindepth 1 -exec stat -c '%i %F %a %s %t,%T %n' {} + | sort; }
# refuse NAME DIR ARGS...: two runs of velmo --upload ARGS, the folder DIR
# listed before and after
refuse() {
    local name=$1 dir=$2; shift 2
    listing "$dir" >"$work/odd-$name.before"
    for n in 1 2; do
        local status=0
        timeout 20 "$@" >"$work/odd-$name.$n.stdout" 2>"$work/odd-$name.$n.stderr" || status=$?
        echo "$status" >"$work/odd-$name.$n.status"
    done
    listing "$dir" >"$work/odd-$name.after"
}
up=(env VELMO_COM1="$work/refused")

mkdir -p "$odd/null" "$odd/zero" "$odd/fifo/velmo" "$odd/folder/settings.ini"
mknod "$odd/null/settings.ini" c 1 3
mknod "$odd/zero/settings.ini" c 1 5
mkfifo "$odd/fifo/velmo/settings.ini"
echo mine >"$odd/folder/settings.ini/mine"
refuse null "$odd/null" "${up[@]}" XDG_CONFIG_HOME="$odd/null" "$velmo" --upload \
    --settings "$odd/null/settings.ini"
refuse zero "$odd/zero" "${up[@]}" XDG_CONFIG_HOME="$odd/zero" "$velmo" --upload \
    --settings "$odd/zero/settings.ini"
refuse fifo "$odd/fifo" "${up[@]}" XDG_CONFIG_HOME="$odd/fifo" "$velmo" --upload
refuse folder "$odd/folder" "${up[@]}" XDG_CONFIG_HOME="$odd/folder" "$velmo" --upload \
    --settings "$odd/folder/settings.ini"

mkdir -p "$odd/full"
mount -t tmpfs -o size=64k,mode=0755 velmo-full "$odd/full"
mkdir "$odd/full/velmo"
cp "$work/full.orig" "$odd/full/velmo/settings.ini"
dd if=/dev/zero of="$odd/full/filler" bs=4k 2>/dev/null || true
refuse full "$odd/full" "${up[@]}" XDG_CONFIG_HOME="$odd/full" "$velmo" --upload
cp "$odd/full/velmo/settings.ini" "$work/full.after" || true   # gone if it was moved away

mkdir -p "$odd/closed/velmo"
cp "$work/full.orig" "$odd/closed/velmo/settings.ini"
chown -R nobody: "$odd/closed"
chmod 000 "$odd/closed/velmo/settings.ini"
refuse closed "$odd/closed" setpriv --reuid=65534 --regid=65534 --clear-groups \
    env VELMO_COM1="$work/refused" XDG_CONFIG_HOME="$odd/closed" "$velmo" --upload
chmod 600 "$odd/closed/velmo/settings.ini" || true
cp "$odd/closed/velmo/settings.ini" "$work/closed.after" || true
NAMESPACE
    check "the namespace's cases ran (status $namespace: $(tail -n 3 "$work/odd.log"))" test "$namespace" = 0
    refused_case() {   # refused_case NAME PATH REASON
        local name=$1 path=$2 reason=$3
        for n in 1 2; do
            check "$name, run $n: status 2 (got $(cat "$work/odd-$name.$n.status" 2>/dev/null))" \
                test "$(cat "$work/odd-$name.$n.status" 2>/dev/null)" = 2
            check "$name, run $n: it names the file and the reason" \
                grep -qF -- "$path nelze přečíst: $reason" "$work/odd-$name.$n.stderr"
            check "$name, run $n: and that it is left alone" \
                grep -qF -- "Soubor zůstává, jak je, a nic se do něj neuloží" "$work/odd-$name.$n.stderr"
        done
        check "$name: left as it was, nothing made beside it" cmp -s "$work/odd-$name.before" "$work/odd-$name.after"
    }
    refused_case null "$odd/null/settings.ini" "na místě souboru je zařízení"
    refused_case zero "$odd/zero/settings.ini" "na místě souboru je zařízení"
    refused_case fifo "$odd/fifo/velmo/settings.ini" "na místě souboru je roura"
    refused_case folder "$odd/folder/settings.ini" "na místě souboru je složka"
    for n in 1 2; do
        check "a full disk, run $n: status 2 (got $(cat "$work/odd-full.$n.status" 2>/dev/null))" \
            test "$(cat "$work/odd-full.$n.status" 2>/dev/null)" = 2
        check "a full disk, run $n: the original could not be kept" \
            grep -qF "Původní soubor nešlo uschovat: na disku není místo" "$work/odd-full.$n.stderr"
    done
    check "a full disk: the folder holds what it held" cmp -s "$work/odd-full.before" "$work/odd-full.after"
    check "a full disk: the file byte for byte" cmp -s "$work/full.orig" "$work/full.after"
    refused_case closed "$odd/closed/velmo/settings.ini" "přístup odepřen"
    check "a closed file: byte for byte" cmp -s "$work/full.orig" "$work/closed.after"
    check "nothing was sent in any of them" nothing_received refused
else
    echo "skip: devices, a full disk and a closed file need root"
fi
stop_house

checks_done
