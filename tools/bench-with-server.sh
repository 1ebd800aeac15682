#!/usr/bin/env bash
# Runs a benchmark program in the Wine session of a build folder with the status file of that
# session's Wine server passed in (TESSAROM_BENCH_SERVER_STAT), so the server's CPU time can be
# part of its figures:
#   tools/bench-with-server.sh BUILD_DIR 'B:\bench\PROGRAM.exe' [args...]
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_DIR PROGRAM [args...]" >&2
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
  wine "$@"
  rm -f "$WINEPREFIX/dosdevices/p:"
' bench-with-server "$@"
