#!/bin/bash
# fresh-debian.sh [--release SUITE] COMMAND...: runs COMMAND as root in a
# fresh minimal Debian (debootstrap --variant=minbase SUITE; trixie, Debian
# 13, by default, or bookworm, Debian 12), in a clone of this repository's
# committed HEAD, and removes that system afterwards.
#
# The system comes from the archive apt on this machine already uses, read
# from its sources: the entries of SUITE and its updates and security
# suites, or, where this machine's sources name another release only, the
# same archives with that release's suites renamed to SUITE's. The pristine
# tree is kept as a tarball in the cache
# folder ($VELMO_FRESH_CACHE, by default /var/cache/velmo-fresh), beside the
# .debs the fresh systems' apt downloaded, so later runs skip debootstrap and
# most downloads. Each run unpacks its own copy. Everything runs in a mount
# and PID namespace of its own: mounts cannot reach the host, and no process
# outlives the run. The system has a /proc of its own, the host's /sys
# read-only and the host's /dev (for the pseudo-terminals the tests use), so
# a command reaches the host only through its devices; the run itself
# changes nothing of the host but the cache folder.
set -euo pipefail

usage() {
    echo "usage: $0 [--release trixie|bookworm] COMMAND [ARGUMENT...]   (run as root; the release is trixie by default;" \
         "the cache is \$VELMO_FRESH_CACHE, default /var/cache/velmo-fresh)" >&2
    exit 2
}
suite=trixie
case "${1:-}" in
    --release) [ $# -ge 2 ] || usage; suite=$2; shift 2 ;;
    --release=*) suite=${1#--release=}; shift ;;
esac
if [ $# -eq 0 ] || [ "$1" = --help ] || [ "$1" = -h ]; then
    usage
fi
case "$suite" in
    trixie|bookworm) ;;
    *) echo "fresh-debian.sh: the release is trixie (Debian 13) or bookworm (Debian 12), not \"$suite\"" >&2; exit 2 ;;
esac
if [ "$(id -u)" != 0 ]; then
    echo "fresh-debian.sh makes a Debian system with debootstrap and chroot: run it as root." >&2
    exit 2
fi

repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
cache=$(realpath -m "${VELMO_FRESH_CACHE:-/var/cache/velmo-fresh}")
arch=$(dpkg --print-architecture)
pristine=$cache/$suite-minbase-$arch.tar.gz
debs=$cache/apt-archives-$suite

# waits for the background process PID, returns its status; a trapped signal
# (which interrupts wait) does not end the waiting.
wait_for() {
    local status
    while :; do
        status=0
        wait "$1" || status=$?
        kill -0 "$1" 2>/dev/null || return "$status"
    done
}

# Into namespaces of its own first: the rest of this script runs there as
# PID 1. unshare passes no signal on (and ignores INT and TERM, for its
# child too), so INT, TERM and HUP are handed to that PID 1 from here. If
# this script is killed outright, unshare is too (parent-death signal), and
# with it everything in the namespaces.
if [ "${VELMO_FRESH_INSIDE:-}" != 1 ]; then
    command -v unshare >/dev/null || { echo "fresh-debian.sh needs unshare (package util-linux)" >&2; exit 2; }
    VELMO_FRESH_INSIDE=1 setpriv --pdeathsig KILL \
        unshare --mount --propagation private --pid --fork --kill-child --mount-proc -- \
        env --default-signal=INT,TERM "$0" --release "$suite" "$@" <&0 &
    outer=$!
    pass_on() {
        local init
        init=$(cat "/proc/$outer/task/$outer/children" 2>/dev/null) && [ -n "$init" ] && kill -"$1" $init 2>/dev/null
    }
    trap 'pass_on INT' INT
    trap 'pass_on TERM' TERM
    trap 'pass_on HUP' HUP
    wait_for "$outer"
    exit $?
fi
unset VELMO_FRESH_INSIDE
# A signal ends the script through its EXIT trap, which cleans up.
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

say() { echo "fresh-debian: $*" >&2; }

# --- the archive apt uses here ---------------------------------------------

# "URI SUITE KEY COMPONENTS..." for every enabled "deb" entry (apt_entries).
. "$(dirname "$0")/apt-sources.sh"

# The entries of our suite and its updates and security suites; if this
# machine has none of our suite, those of its own release, renamed.
ours() { awk -v s="$1" '$2 == s || $2 == s "-updates" || $2 == s "-security"'; }
mapfile -t entries < <(apt_entries | ours "$suite")
if [ ${#entries[@]} -eq 0 ]; then
    here=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
    if [ -n "$here" ]; then
        mapfile -t entries < <(apt_entries | ours "$here" |
            awk -v from="$here" -v to="$suite" '{ sub("^" from, to, $2); print }')
    fi
fi
archive=$(printf '%s\n' "${entries[@]}" | awk -v s="$suite" '$2 == s { print $1; exit }')
if [ -z "$archive" ]; then
    say "no \"deb ... $suite\" entry in this machine's apt sources to make the system from"
    exit 2
fi

# --- the pristine tree, made once -------------------------------------------

mkdir -p "$cache" "$debs"
say "cache folder: $cache"
exec 8>"$cache/lock"
if [ ! -f "$pristine" ]; then
    flock 8
    if [ ! -f "$pristine" ]; then
        if ! command -v debootstrap >/dev/null; then
            say "installing debootstrap on this machine"
            apt-get -o DPkg::Lock::Timeout=600 -q update
            DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -q install -y debootstrap
        fi
        build=$(mktemp -d "$cache/debootstrap.XXXXXX")
        trap 'rm -rf --one-file-system "$build"' EXIT
        say "making a minbase $suite ($arch) with debootstrap"
        debootstrap --variant=minbase --arch="$arch" "$suite" "$build/root" "$archive" >"$build/log" 2>&1 ||
            { tail -n 30 "$build/log" >&2; say "debootstrap failed"; exit 1; }
        tar -C "$build/root" --numeric-owner -czf "$build/tree.tar.gz" .
        mv "$build/tree.tar.gz" "$pristine"
        rm -rf --one-file-system "$build"
        trap - EXIT
        say "pristine tree cached in $pristine"
    fi
    flock -u 8
fi
exec 8>&-

# --- a fresh copy of it, for this run ---------------------------------------

# Copies left by runs that were killed: nothing holds their lock any more.
for old in "$cache"/run.*; do
    [ -d "$old" ] || continue
    if flock -n "$old/lock" true 2>/dev/null; then
        say "removing $old, left by an earlier run"
        rm -rf --one-file-system "$old"
    fi
done

work=$(mktemp -d "$cache/run.XXXXXX")
exec 9>"$work/lock"
flock 9
root=$work/root
mounted=()

cleanup() {
    local status=$? pid i
    set +e
    trap - EXIT
    trap "" INT TERM HUP   # a second Ctrl-C does not cut the clean-up short
    # Whatever COMMAND left running in the system ends with it: asked to
    # end first, killed after 5 s.
    in_root() {
        for pid in /proc/[0-9]*; do
            [ "$(readlink "$pid/root" 2>/dev/null)" = "$root" ] && echo "${pid#/proc/}"
        done
    }
    for signal in TERM KILL; do
        pids=$(in_root)
        [ -n "$pids" ] || break
        kill -"$signal" $pids 2>/dev/null
        for _ in $(seq 50); do [ -z "$(in_root)" ] && break; sleep 0.1; done
    done
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}"
    done
    # What apt downloaded here is kept for the next runs (as hard links,
    # once no mount stands between the two folders).
    find "$root/var/cache/apt/archives" -maxdepth 1 -name '*.deb' -exec cp -n -l -t "$debs" {} + 2>/dev/null
    if grep -q " $root[/ ]" /proc/self/mountinfo; then
        say "still mounted under $root, so it is left in place:"
        grep " $root[/ ]" /proc/self/mountinfo >&2
    else
        rm -rf --one-file-system "$work"
    fi
    exit "$status"
}
trap cleanup EXIT

bind() {   # bind [OPTIONS...] SOURCE TARGET
    mount "$@"
    mounted+=("${*: -1}")
}

mkdir "$root"
tar -C "$root" --numeric-owner -xzf "$pristine"

# apt here gets the same archive suites as the machine it runs on.
# (Its keyring comes with the system, from debian-archive-keyring.)
printf '%s\n' "${entries[@]}" | awk '{ printf "deb %s %s", $1, $2; for (i = 4; i <= NF; i++) printf " %s", $i; print "" }' \
    >"$root/etc/apt/sources.list"
# No service started by a package install may run outside the run.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
cp -L /etc/resolv.conf "$root/etc/resolv.conf"

# The .debs downloaded before, as hard links (before the mounts, which
# hard links cannot cross): apt here uses them as its own,
# and runs side by side never share (and lock) one apt cache.
find "$debs" -maxdepth 1 -name '*.deb' -exec cp -n -l -t "$root/var/cache/apt/archives" {} +
# The system's root is a mount of its own, as on a machine that booted it:
# what a test does to the mounts of "/" in a namespace of its own works
# there as it does anywhere.
bind --bind "$root" "$root"
bind -t proc proc "$root/proc"
bind --bind -o ro /sys "$root/sys"
bind --bind /dev "$root/dev"
bind --bind /dev/pts "$root/dev/pts"
bind -t tmpfs tmpfs "$root/dev/shm"

checkout=/src/velmo
mkdir -p "$root/src"
git clone --quiet --no-hardlinks "$repo" "$root$checkout"
say "running in a fresh $suite at $(git -C "$root$checkout" log -1 --format='%h %s'): $*"

# In the background, so that a signal reaches the traps above at once.
chroot "$root" /usr/bin/env --default-signal=INT,TERM -i HOME=/root TERM="${TERM:-dumb}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    /bin/bash -c 'cd "$0" && exec "$@"' "$checkout" "$@" <&0 &
status=0
wait_for $! || status=$?
say "COMMAND ended with status $status"
exit "$status"
