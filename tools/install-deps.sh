#!/bin/bash
# Installs the Debian packages the panel needs: "run" for building and
# running it, "test" for that and the test suite. Packages already there are
# left alone; apt-get runs as root or through sudo.
set -euo pipefail

run_packages=(build-essential cmake pkg-config libwxgtk3.2-dev libgtk-3-dev libserialport-dev)
test_packages=(googletest libgtest-dev xvfb openbox xdotool x11-utils wmctrl locales desktop-file-utils dpkg-dev)
# The test guest: QEMU, busybox, the initramfs tools, the usbredir parser.
test_packages+=(qemu-system-x86 busybox-static cpio xz-utils libusbredirparser-dev)

packages=("${run_packages[@]}")
case "${1:-run}" in
    run) ;;
    test) packages+=("${test_packages[@]}") ;;
    *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac

as_root() {
    if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    as_root apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
fi

# The tests read and write numbers under the Czech regional settings.
if [ "${1:-run}" = test ] && ! locale -a 2>/dev/null | grep -qi '^cs_CZ\.utf-\?8$'; then
    echo "generating the cs_CZ.UTF-8 locale"
    grep -q '^cs_CZ.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null ||
        echo 'cs_CZ.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
    as_root locale-gen
fi
