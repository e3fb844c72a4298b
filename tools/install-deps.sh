#!/bin/bash
# Installs the Debian packages the panel needs: "run" for building and
# running it, "display" for the X server and window manager the tests and
# the run check use, "test" for all of that and the test suite, "windows" for
# cross-building velmo.exe and its installer, "windows-test" for that and the
# tests under Wine. Packages already there are left alone; apt-get runs as
# root or through sudo.
set -euo pipefail

run_packages=(build-essential cmake pkg-config libwxgtk3.2-dev libgtk-3-dev libserialport-dev)
display_packages=(xvfb openbox xdotool x11-utils wmctrl)
test_packages=(googletest libgtest-dev locales desktop-file-utils dpkg-dev file lintian librsvg2-bin icoutils)
# The test guest: QEMU, busybox, the initramfs tools, the kernel's unpackers
# (Debian 13's kernel is zstd, its modules and Debian 12's kernel xz),
# depmod, the usbredir parser.
test_packages+=(qemu-system-x86 busybox-static cpio xz-utils zstd kmod libusbredirparser-dev)
# The start-up benchmark's watcher of the X server's events.
test_packages+=(libx11-dev libxdamage-dev)
# The accessibility bus and its reader, for the screen readers' view.
test_packages+=(at-spi2-core dbus-daemon python3-gi gir1.2-atspi-2.0)
windows_packages=(cmake make dpkg-dev nsis g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
                  binutils-mingw-w64-x86-64
                  # the installer's pictures, from the icon's drawing: SVG to PNG, PNG to BMP
                  librsvg2-bin netpbm)
# xwd pictures the screen for the look test (netpbm cuts and reads it)
windows_test_packages=(wine wine64 googletest x11-apps "${display_packages[@]}")

case "${1:-run}" in
    run) packages=("${run_packages[@]}") ;;
    display) packages=("${display_packages[@]}") ;;
    test) packages=("${run_packages[@]}" "${display_packages[@]}" "${test_packages[@]}") ;;
    windows) packages=("${windows_packages[@]}") ;;
    windows-test) packages=("${windows_packages[@]}" "${windows_test_packages[@]}") ;;
    *) echo "usage: $0 run|display|test|windows|windows-test" >&2; exit 2 ;;
esac

as_root() {
    if [ "$(id -u)" = 0 ]; then
        "$@"
    elif command -v sudo >/dev/null; then
        sudo "$@"
    else
        echo "Installing needs root, and there is no sudo here: run this as root, or have these" \
             "installed: ${missing[*]}" >&2
        exit 1
    fi
}

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
apt=(apt-get -o DPkg::Lock::Timeout=600 -q)
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    as_root "${apt[@]}" update
    as_root env DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y "${missing[@]}"
fi

# The tests read and write numbers under the Czech regional settings, and
# under Pashto ones, whose decimal separator is not ASCII.
if [ "${1:-run}" = test ]; then
    generate=0
    for name in cs_CZ ps_AF; do
        locale -a 2>/dev/null | grep -qi "^$name\.utf-\?8\$" && continue
        missing=("the $name.UTF-8 locale")
        echo "generating the $name.UTF-8 locale"
        grep -q "^$name.UTF-8 UTF-8" /etc/locale.gen 2>/dev/null ||
            echo "$name.UTF-8 UTF-8" | as_root tee -a /etc/locale.gen >/dev/null
        generate=1
    done
    [ "$generate" = 0 ] || as_root locale-gen
fi
