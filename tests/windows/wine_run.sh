#!/bin/bash
# wine_run.sh BUILD PROGRAM [ARGS...]: runs a Windows program under Wine.
set -u
build=$1; shift
. "$(dirname "$0")/wine_env.sh"
wine_start "$build" || exit 1
trap wine_stop EXIT
trap "exit 1" TERM INT
timeout 90 wine "$@"
