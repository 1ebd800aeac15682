#!/usr/bin/env bash
# Installs what is missing, builds Tessarom and starts it on a demonstration set-up under Wine:
#   tools/start-tessarom.sh [--fresh] [BUILD_DIR]
# The set-up lives in BUILD_DIR/demo (default build/demo), with its own Wine prefix there, never
# ~/.wine:
#   P:  program folder: Tessarom.exe, Pelandra.exe and "Tessarom.ini"
#   W:  work drive with the sample folder W:\Samples, whose files are backed up
#   S:  storage drive with the backup location S:\Tessarom ("README.TXT", "DATABASE.DAT")
# Files written there are kept between runs (--fresh starts again from the samples). Tessarom runs
# on $DISPLAY, or on an Xvfb of its own when there is no display; the script waits until it ends
# (Exit in the tray menu, or Ctrl-C here, which asks it to close as a user would).
set -euo pipefail

fresh=
if [ "${1:-}" = "--fresh" ]; then fresh=1; shift; fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")

"$root/tools/install-deps.sh"
"$root/tools/build.sh" "$build"

demo="$build/demo"
export WINEPREFIX="$demo/wineprefix"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

xvfb_pid=
tessarom_pid=
cleanup() {
  if [ -n "$tessarom_pid" ] && kill -0 "$tessarom_pid" 2>/dev/null; then
    # A close request, as Windows sends at logoff: the program saves what it must and ends.
    wine taskkill /im Tessarom.exe >/dev/null 2>&1 || true
    for _ in $(seq 100); do kill -0 "$tessarom_pid" 2>/dev/null || break; sleep 0.1; done
  fi
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A server left over from an earlier run of this prefix holds stale drive settings.
wineserver -k >/dev/null 2>&1 || true

if [ -n "$fresh" ]; then rm -rf "$demo/work" "$demo/storage" "$demo/program"; fi
mkdir -p "$demo/program" "$demo/work/Samples" "$demo/storage"

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Preparing the Wine prefix $WINEPREFIX (once) ..."
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  wineserver -w
fi

dos="$WINEPREFIX/dosdevices"
rm -f "$dos"/[pws]:
ln -s "$demo/program" "$dos/p:"
ln -s "$demo/work" "$dos/w:"
ln -s "$demo/storage" "$dos/s:"

# The program folder: the built programs, and the demonstration's own settings (written once; the
# setup wizard completes them below and the program keeps its window layout in the file).
cp "$build/program/Tessarom.exe" "$build/program/Pelandra.exe" "$demo/program/"
crlf() { sed 's/$/\r/'; }
if [ ! -f "$demo/program/Tessarom.ini" ]; then
  crlf > "$demo/program/Tessarom.ini" <<'INI'
[General]
BackupLocation=S:\Tessarom
MaxVersions=5
Compression=0
TimeWindow=0
BackupFrequency=0
AccessFrequency=1
SetupDetection=0
[UISettings]
ShowStartWizard=0
INI
fi

# A few sample files to change.
if [ -z "$(ls -A "$demo/work/Samples")" ]; then
  printf 'Shopping list\n- bread\n- milk\n' | crlf > "$demo/work/Samples/shopping.txt"
  printf 'Dear Ann,\n\nthank you for the letter.\n' | crlf > "$demo/work/Samples/letter.txt"
  printf 'month,amount\njanuary,120\nfebruary,95\n' | crlf > "$demo/work/Samples/budget.csv"
fi

# A display: the user's, or an Xvfb of our own on a free number.
if [ -z "${DISPLAY:-}" ]; then
  dispfile=$(mktemp)
  setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dispfile" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$dispfile" ] && break; sleep 0.1; done
  export DISPLAY=":$(tr -d '\n' < "$dispfile")"
  rm -f "$dispfile"
  shown="its own Xvfb on display $DISPLAY (nothing to see; set DISPLAY to watch)"
else
  shown="display $DISPLAY"
fi

# A persistent server (first, so every later wine command uses it and sees the new drives).
# It and the programs run in sessions of their own, so that Ctrl-C reaches only this script,
# which then asks the program to close.
setsid -w wineserver -p </dev/null >/dev/null 2>&1 || true
if [ -n "$xvfb_pid" ]; then
  # Without a window manager every window close would stall.
  setsid -w wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
fi
setsid -w wine wineboot >/dev/null 2>&1 || true

# The setup wizard completes the configuration with its defaults, prepares and claims the backup
# location ("README.TXT" and a stamped "DATABASE.DAT") and adds the sample folder to the include
# list (its CLI command: no window, nothing added twice).
setsid -w wine 'P:\Pelandra.exe' CLI 'W:\Samples' >/dev/null 2>&1 || true
location=$(tr -d '\r' < "$demo/program/Tessarom.ini" | sed -n 's/^BackupLocation=//p' | head -n 1)
echo "The setup wizard prepared the backup location $location"

# The change tracker watches only the sample folder.
export TESSAROM_TRACKER_ROOTS='W:\Samples'
setsid wine 'P:\Tessarom.exe' >/dev/null 2>&1 &
tessarom_pid=$!

cat <<EOF

Tessarom runs on $shown.
  Edit the sample files in   $demo/work/Samples   (W:\\Samples)
  with any editor; a few seconds after each change a new version appears in
                             $demo/storage/Tessarom/X<slot>/W/Samples/
  (S:\\Tessarom\\X0, X1, ... one folder per version slot; stored uncompressed here).
  The program folder is      $demo/program   (P:\\, configuration "Tessarom.ini").
Its icon is in the "Wine System Tray" window: a double click opens the main window, a
right click the menu (Exit ends the program). The first start on an empty backup location
greets you with a dialog first. Ctrl-C here also ends the program.
EOF

set +e
wait "$tessarom_pid"
status=$?
set -e
tessarom_pid=
echo "Tessarom has ended (exit code $status)."
