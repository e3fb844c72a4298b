#!/bin/bash
# Installs what the panel needs, builds it and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh run
tools/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "velmo needs a graphical desktop: run this from a terminal inside one (DISPLAY is not set)." >&2
    exit 1
fi
exec build/velmo
