#!/bin/bash
# Configures and builds the panel and its tests: in build/, or with
# --sanitize in build-sanitize/ with AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build
options=()
if [ "${1:-}" = --sanitize ]; then
    dir=build-sanitize
    options+=(-DVELMO_SANITIZE=ON)
fi
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)"
