#!/bin/bash
# Fetches the test guest's kernel: the package that Debian's
# linux-image-amd64 stands for in this release, of which the kernel and the
# USB serial modules are kept in the cache folder ($VELMO_GUEST_CACHE, else
# ~/.cache/velmo-guest). Downloads only when they are not there yet; prints
# the folder that holds them.
#
#   fetch-kernel.sh [--cached]
#
# With --cached it never downloads, and fails if the kernel is not cached.
set -euo pipefail
cached_only=0
case "${1:-}" in
    "") ;;
    --cached) cached_only=1 ;;
    *) echo "usage: $0 [--cached]" >&2; exit 2 ;;
esac
cache=${VELMO_GUEST_CACHE:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/velmo-guest}

kpkg=$(apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: \(linux-image-[0-9].*\)$/\1/p' | head -n1)
if [ -z "$kpkg" ]; then
    echo "fetch-kernel: apt-cache knows no kernel behind linux-image-amd64 (run apt-get update)" >&2
    exit 1
fi
kver=${kpkg#linux-image-}
usb=lib/modules/$kver/kernel/drivers/usb
modules=(common/usb-common core/usbcore host/xhci-hcd host/xhci-pci serial/usbserial serial/ftdi_sio
         class/cdc-acm serial/ch341 serial/cp210x serial/pl2303)
tree=$cache/$kpkg
kept=1
for m in "${modules[@]}"; do
    compgen -G "$tree/$usb/$m.ko*" >/dev/null || kept=0
done
if [ ! -e "$tree/.unpacked" ] || [ "$kept" = 0 ]; then
    if [ "$cached_only" = 1 ]; then
        echo "fetch-kernel: $kpkg is not in $cache (run $0 first)" >&2
        exit 1
    fi
    mkdir -p "$cache"
    rm -rf "$tree" "$cache/download"
    mkdir -p "$cache/download/x" "$tree/boot" "$tree/$usb"
    sandbox=()
    [ "$(id -u)" = 0 ] && sandbox=(-o APT::Sandbox::User=root)
    (cd "$cache/download" && apt-get download "${sandbox[@]}" "$kpkg" >/dev/null)
    dpkg-deb -x "$cache"/download/"$kpkg"_*.deb "$cache/download/x"
    cp "$cache/download/x/boot/vmlinuz-$kver" "$tree/boot/"
    for m in "${modules[@]}"; do
        mkdir -p "$tree/$usb/$(dirname "$m")"
        cp "$cache/download/x/$usb/$m".ko* "$tree/$usb/$(dirname "$m")/"
    done
    rm -rf "$cache/download"
    touch "$tree/.unpacked"
fi
echo "$tree"
