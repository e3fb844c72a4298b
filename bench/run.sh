#!/bin/bash
# Builds the panel and runs the benchmarks under an X server and window
# manager of their own; prints the table. Options go to bench.py (--runs N,
# --compare VELMO: an older velmo measured beside this one). Start-up is
# taken from the X server's events (bench/x_watch), against the panel's
# window made plainly (bench/reference_window) and the bare frame
# (bench/minimal_frame), in the C and the cs_CZ.UTF-8 locale.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh test
tools/build.sh --bench
tools/with-display.sh python3 bench/bench.py --build build "$@"
