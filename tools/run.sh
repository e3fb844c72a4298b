#!/bin/bash
# Installs what the panel needs, builds it and starts it. Without a house of
# your own (VELMO_COM1 unset) it starts velmo-house, the imitated controller,
# and points COM 1 at it: uploads then show up decoded in this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh run
tools/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "velmo needs a graphical desktop: run this from a terminal inside one (DISPLAY is not set)." >&2
    exit 1
fi

if [ -n "${VELMO_COM1:-}" ]; then
    echo "COM 1 is $VELMO_COM1"
    exec build/velmo
fi

link="${XDG_RUNTIME_DIR:-/tmp}/velmo-house-$(id -u)"
build/velmo-house --link "$link" &
house=$!
trap 'kill "$house" 2>/dev/null; wait "$house" 2>/dev/null' EXIT
for _ in $(seq 50); do [ -L "$link" ] && break; sleep 0.1; done
echo "COM 1 is the imitated house on $link: press \"Nahrát vše do domku\" and the upload shows up here."
VELMO_COM1="$link" build/velmo
