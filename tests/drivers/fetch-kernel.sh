#!/bin/bash
# Fetches the test guest's kernel: the package that Debian's
# linux-image-amd64 stands for in this release, of which the kernel and the
# modules the guest loads are kept in the cache folder ($VELMO_GUEST_CACHE,
# else ~/.cache/velmo-guest). Those modules are the USB host controller and
# serial drivers the cases use, with every module they depend on, as the
# modules.dep of the package's own modules names them (made by depmod, as
# the package's installation would); the cache folder's modules.load lists
# them in the order they load. Downloads only when they are not there
# yet; prints the folder that holds them.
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

# The drivers the guest's cases use (the 8250 UART's is built in).
drivers=(xhci_pci ftdi_sio cdc_acm ch341 cp210x pl2303)

kpkg=$(apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: \(linux-image-[0-9].*\)$/\1/p' | head -n1)
if [ -z "$kpkg" ]; then
    echo "fetch-kernel: apt-cache knows no kernel behind linux-image-amd64 (run apt-get update)" >&2
    exit 1
fi
kver=${kpkg#linux-image-}
tree=$cache/$kpkg

# Whether the tree is whole: the kernel, and every module modules.load names.
whole() {
    local m
    [ -e "$tree/.unpacked" ] && [ -s "$tree/modules.load" ] && [ -s "$tree/boot/vmlinuz-$kver" ] || return 1
    while IFS= read -r m; do
        [ -f "$tree/lib/modules/$kver/$m" ] || return 1
    done <"$tree/modules.load"
}

# load_order MODULES_DEP MODULES_BUILTIN DRIVER...: the module files (paths
# as modules.dep has them) that loading the drivers takes, each after those
# it depends on, each once. A driver built into the kernel needs none; one
# that is neither is an error.
load_order() {
    awk -v wanted="${*:3}" '
        function name(path) { sub(/.*\//, "", path); sub(/\.ko(\.[a-z]+)?$/, "", path); gsub(/-/, "_", path); return path }
        function add(path,   n, d, i) {
            if (path in done) return
            done[path] = 1
            # modules.dep lists what a module needs with the one loaded last first.
            n = split(deps[path], d, " ")
            for (i = n; i >= 1; i--) add(d[i])
            print path
        }
        FILENAME == ARGV[1] { p = $1; sub(/:$/, "", p); $1 = ""; deps[p] = $0; file[name(p)] = p; next }
        { builtin[name($0)] = 1 }
        END {
            n = split(wanted, w, " ")
            for (i = 1; i <= n; i++) {
                if (w[i] in file) add(file[w[i]])
                else if (!(w[i] in builtin)) { print "fetch-kernel: the kernel has no module " w[i] > "/dev/stderr"; exit 1 }
            }
        }' "$1" "$2"
}

if ! whole; then
    if [ "$cached_only" = 1 ]; then
        echo "fetch-kernel: $kpkg is not in $cache (run $0 first)" >&2
        exit 1
    fi
    command -v depmod >/dev/null || { echo "fetch-kernel: needs depmod (package kmod)" >&2; exit 1; }
    mkdir -p "$cache"
    # A download folder of this run's own, the tree put in place whole.
    download=$(mktemp -d "$cache/download.XXXXXX")
    trap 'rm -rf "$download"' EXIT
    sandbox=()
    [ "$(id -u)" = 0 ] && sandbox=(-o APT::Sandbox::User=root)
    (cd "$download" && apt-get download -q "${sandbox[@]}" "$kpkg" >/dev/null)
    dpkg-deb -x "$download"/"$kpkg"_*.deb "$download/x"
    # The package keeps its modules in /lib/modules or /usr/lib/modules;
    # depmod finds them under either.
    base=$download/base
    mkdir -p "$base/lib/modules" "$base/usr/lib"
    ln -s ../../lib/modules "$base/usr/lib/modules"
    for dir in "$download/x/lib/modules/$kver" "$download/x/usr/lib/modules/$kver"; do
        if [ -d "$dir" ] && [ ! -L "$dir" ]; then mv "$dir" "$base/lib/modules/$kver"; fi
    done
    from=$base/lib/modules/$kver
    [ -d "$from" ] || { echo "fetch-kernel: $kpkg has no modules of $kver" >&2; exit 1; }
    depmod -b "$base" "$kver"
    new=$download/tree
    mkdir -p "$new/boot"
    load_order "$from/modules.dep" "$from/modules.builtin" "${drivers[@]}" >"$new/modules.load"
    cp "$download/x/boot/vmlinuz-$kver" "$new/boot/"
    while IFS= read -r m; do
        mkdir -p "$new/lib/modules/$kver/$(dirname "$m")"
        cp "$from/$m" "$new/lib/modules/$kver/$m"
    done <"$new/modules.load"
    touch "$new/.unpacked"
    # A run beside this one may have put the same tree in place meanwhile.
    rm -rf "$tree"
    if ! mv -T "$new" "$tree" 2>/dev/null && ! whole; then
        echo "fetch-kernel: could not put $tree in place" >&2
        exit 1
    fi
fi
echo "$tree"
