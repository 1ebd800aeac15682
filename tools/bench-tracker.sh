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
build=$(realpath "$1"); shift
exec "$here/wine-session.sh" "$build" bash -c '
  server=
  for p in $(pgrep -x "wineserver(64)?" || true); do
    if tr "\0" "\n" < /proc/$p/environ 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX"; then server=$p; fi
  done
  # The drive letters hide the Unix root: the session maps one to /proc for the server only.
  if [ -n "$server" ]; then
    ln -sfn /proc/$server "$WINEPREFIX/dosdevices/p:"
    export TESSAROM_BENCH_SERVER_STAT="P:\\stat"
  fi
  wine "B:\\bench\\bench_tracker.exe" "$@"
  rm -f "$WINEPREFIX/dosdevices/p:"
' bench-tracker "$@"
