#!/bin/bash
# Builds the test guest: the kernel of Debian's linux-image-amd64 as an ELF
# that QEMU starts through its PVH entry, and an initramfs with busybox, the
# USB serial modules and the guest's case program.
#
#   build-guest.sh CASES_PROGRAM INIT_SCRIPT OUTPUT_DIR
#
# The kernel package is downloaded once into the cache folder
# ($VELMO_GUEST_CACHE, else ~/.cache/velmo-guest), which keeps the kernel and
# the modules of it; the outputs are OUTPUT_DIR/vmlinux and
# OUTPUT_DIR/initramfs.cpio.gz.
set -euo pipefail
cases=$(realpath "$1")
init=$(realpath "$2")
out=$3
cache=${VELMO_GUEST_CACHE:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/velmo-guest}
mkdir -p "$out" "$cache"
out=$(realpath "$out")

# The kernel package that linux-image-amd64 stands for in this release.
kpkg=$(apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: \(linux-image-[0-9].*\)$/\1/p' | head -n1)
if [ -z "$kpkg" ]; then
    echo "build-guest: apt-cache knows no kernel behind linux-image-amd64 (run apt-get update)" >&2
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
    # Only the kernel and the modules above are kept of the package.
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

# The ELF inside the bzImage: its payload's offset and length are in the setup
# header; starting the ELF skips the decompressor, seconds under TCG.
bz=$tree/boot/vmlinuz-$kver
if [ ! -s "$out/vmlinux" ] || [ "$bz" -nt "$out/vmlinux" ]; then
    setup_sects=$(od -An -tu1 -j $((0x1f1)) -N1 "$bz" | tr -d ' ')
    [ "$setup_sects" = 0 ] && setup_sects=4
    payload_offset=$(od -An -tu4 -j $((0x248)) -N4 "$bz" | tr -d ' ')
    payload_length=$(od -An -tu4 -j $((0x24c)) -N4 "$bz" | tr -d ' ')
    start=$(( (setup_sects + 1) * 512 + payload_offset ))
    magic=$(od -An -tx1 -j "$start" -N6 "$bz" | tr -d ' ')
    case "$magic" in
        fd377a585a00*) unpack=(xz -dc --single-stream) ;;
        1f8b*) unpack=(gzip -dc) ;;
        28b52ffd*) unpack=(zstd -dc) ;;
        *) echo "build-guest: unknown kernel payload ($magic)" >&2; exit 1 ;;
    esac
    tail -c +$((start + 1)) "$bz" | head -c "$payload_length" | "${unpack[@]}" >"$out/vmlinux.new" 2>/dev/null || true
    if [ "$(od -An -tx1 -N4 "$out/vmlinux.new" | tr -d ' ')" != 7f454c46 ]; then
        echo "build-guest: no ELF kernel in $bz" >&2
        exit 1
    fi
    mv "$out/vmlinux.new" "$out/vmlinux"
fi

# The initramfs.
root=$(mktemp -d)
chmod 755 "$root"
trap 'rm -rf "$root"' EXIT
mkdir -p "$root"/{bin,dev,proc,sys,tmp,etc,lib/modules}
chmod 1777 "$root/tmp"
cp /bin/busybox "$root/bin/busybox"
cp "$init" "$root/init"
cp "$cases" "$root/bin/velmo-guest-cases"
chmod 755 "$root/init" "$root/bin/velmo-guest-cases"
mods=$tree/$usb
for m in "${modules[@]}"; do
    name=$(basename "$m")
    if [ -e "$mods/$m.ko" ]; then
        cp "$mods/$m.ko" "$root/lib/modules/$name.ko"
    elif [ -e "$mods/$m.ko.xz" ]; then
        xz -dc "$mods/$m.ko.xz" >"$root/lib/modules/$name.ko"
    elif [ -e "$mods/$m.ko.zst" ]; then
        zstd -qdc "$mods/$m.ko.zst" >"$root/lib/modules/$name.ko"
    else
        echo "build-guest: module $m not in $kpkg" >&2
        exit 1
    fi
done
echo "$kver" >"$root/etc/kernel-version"
(cd "$root" && find . | LC_ALL=C sort | cpio -o -H newc --quiet -R 0:0) | gzip -1 >"$out/initramfs.cpio.gz.new"
mv "$out/initramfs.cpio.gz.new" "$out/initramfs.cpio.gz"
