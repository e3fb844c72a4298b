#!/bin/bash
# Installs what the panel needs, builds it and starts it. Without a house of
# your own (VELMO_COM1 unset) it starts velmo-house, the imitated controller,
# and points COM 1 at it: uploads then show up decoded in this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh run
tools/build.sh --no-tests
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "velmo needs a graphical desktop: run this from a terminal inside one (DISPLAY is not set)." >&2
    exit 1
fi

if [ -n "${VELMO_COM1:-}" ]; then
    echo "COM 1 is $VELMO_COM1"
    exec build/velmo
fi
exec tools/with-house.sh build/velmo-house -- build/velmo
