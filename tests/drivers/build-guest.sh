#!/bin/bash
# Makes the test guest from the kernel that fetch-kernel.sh keeps in the
# cache folder (it never downloads): the kernel as an ELF that QEMU starts
# through its PVH entry, and an initramfs with busybox, the modules
# fetch-kernel.sh chose (with
# the order they load in) and the guest's case program.
#
#   build-guest.sh CASES_PROGRAM INIT_SCRIPT OUTPUT_DIR
#
# The outputs are OUTPUT_DIR/vmlinux and OUTPUT_DIR/initramfs.cpio.gz.
set -euo pipefail
cases=$(realpath "$1")
init=$(realpath "$2")
out=$3
tree=$("$(dirname "$0")/fetch-kernel.sh" --cached)
kpkg=$(basename "$tree")
kver=${kpkg#linux-image-}
mkdir -p "$out"
out=$(realpath "$out")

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
    command -v "${unpack[0]}" >/dev/null || { echo "build-guest: the kernel is packed with ${unpack[0]}, which is not installed" >&2; exit 1; }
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
# The modules in the order they load, which init follows.
while IFS= read -r m; do
    name=$(basename "$m")
    case "$name" in
        *.ko) cp "$tree/lib/modules/$kver/$m" "$root/lib/modules/$name" ;;
        *.ko.xz) name=${name%.xz}; xz -dc "$tree/lib/modules/$kver/$m" >"$root/lib/modules/$name" ;;
        *.ko.zst) name=${name%.zst}; zstd -qdc "$tree/lib/modules/$kver/$m" >"$root/lib/modules/$name" ;;
        *) echo "build-guest: unknown module file $m" >&2; exit 1 ;;
    esac
    echo "${name%.ko}" >>"$root/etc/modules.load"
done <"$tree/modules.load"
echo "$kver" >"$root/etc/kernel-version"
(cd "$root" && find . | LC_ALL=C sort | cpio -o -H newc --quiet -R 0:0) | gzip -1 >"$out/initramfs.cpio.gz.new"
mv "$out/initramfs.cpio.gz.new" "$out/initramfs.cpio.gz"
