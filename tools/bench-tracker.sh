#!/usr/bin/env bash
# Runs bench_tracker in the Wine session of a build folder, with the status file of that session's
# Wine server passed in, so its CPU time is part of the figures:
#   tools/bench-tracker.sh BUILD_DIR [refresh seconds]
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "usage: $0 BUILD_DIR [refresh seconds]" >&2
  exit 2
fi
here=$(dirname "$(realpath "$0")")
build=$1; shift
exec "$here/bench-with-server.sh" "$build" 'B:\bench\bench_tracker.exe' "$@"
