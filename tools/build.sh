#!/bin/bash
# Configures and builds the panel and velmo-house with their tests: in
# build/, or with --sanitize in build-sanitize/ with AddressSanitizer and
# UBSan. --guest builds build/ with the tests on kernel drivers in a QEMU
# guest too (configuring fails without what they need), and the benchmarks'
# programs, so that they keep building, as the test command does. --no-tests builds build/ without the tests (and without needing
# GoogleTest), as the run command does. --bench builds build/ as with no
# option and the benchmarks' programs too, as bench/run.sh does.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build
options=(-DVELMO_TESTS=ON)
case "${1:-}" in
    "") options+=(-DVELMO_GUEST_TESTS=OFF) ;;
    --guest) options+=(-DVELMO_GUEST_TESTS=ON -DVELMO_BENCH=ON) ;;   # fails to configure without what the guest tests need
    --bench) options+=(-DVELMO_GUEST_TESTS=OFF -DVELMO_BENCH=ON) ;;
    --sanitize) dir=build-sanitize; options+=(-DVELMO_GUEST_TESTS=OFF -DVELMO_SANITIZE=ON) ;;
    --no-tests) options=(-DVELMO_TESTS=OFF) ;;
    *) echo "usage: $0 [--guest | --sanitize | --no-tests | --bench]" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)"
