#!/usr/bin/env bash
# Runs a command inside the Wine session of a build folder:
#   tools/wine-session.sh BUILD_DIR command [args...]
# The session has its own Wine prefix in BUILD_DIR/wineprefix (never ~/.wine), the test drive
# letters of tests/support/TestSupport.h, a persistent wineserver and its own Xvfb. Everything it
# started is ended again when the command ends, also when it fails or is interrupted.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_DIR command [args...]" >&2
  exit 2
fi
build=$(realpath "$1"); shift

# As root, Wine lets read-only files be written; without CAP_DAC_OVERRIDE it behaves as Windows.
if [ "$(id -u)" = 0 ] && [ -z "${TESSAROM_DAC_DROPPED:-}" ]; then
  export TESSAROM_DAC_DROPPED=1
  exec setpriv --bounding-set=-dac_override --inh-caps=-dac_override "$0" "$build" "$@"
fi

export WINEPREFIX="$build/wineprefix"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
drives="$build/test-drives"

xvfb_pid=
small_mounted=
survey_mounted=
cleanup() {
  WINEPREFIX="$WINEPREFIX" wineserver -k >/dev/null 2>&1 || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  if [ -n "$small_mounted" ]; then umount "$drives/small" 2>/dev/null || true; fi
  for m in $survey_mounted; do umount "$drives/$m" 2>/dev/null || true; done
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A server left over from an interrupted session of this prefix holds stale drive settings.
wineserver -k >/dev/null 2>&1 || true

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  wineserver -w
fi

# Drive folders, emptied for every session.
for m in small survey4 survey8; do
  if mountpoint -q "$drives/$m" 2>/dev/null; then umount "$drives/$m" || true; fi
done
rm -rf "$drives"
mkdir -p "$drives"/{work,storage,target,small,cdrom,network,floppy,cdrom2,ramdisk,survey4,survey8}
if [ "$(id -u)" = 0 ] && mount -t tmpfs -o size=16m,mode=0755 tmpfs "$drives/small" 2>/dev/null; then
  small_mounted=1
fi
# A folder the session's programs cannot write into (they run without DAC override).
mkdir -p "$drives/floppy/ReadOnly" && chmod 555 "$drives/floppy/ReadOnly"
# The setup wizard's drive survey: two small fixed drives of known sizes.
for m in survey4:4m survey8:8m; do
  if [ "$(id -u)" = 0 ] && mount -t tmpfs -o "size=${m#*:},mode=0755" tmpfs "$drives/${m%%:*}" 2>/dev/null; then
    survey_mounted="$survey_mounted ${m%%:*}"
  fi
done

dos="$WINEPREFIX/dosdevices"
rm -f "$dos"/z: "$dos"/[bwstfrngkmhj]:
ln -s "$build" "$dos/b:"
ln -s "$drives/work" "$dos/w:"
ln -s "$drives/storage" "$dos/s:"
ln -s "$drives/target" "$dos/t:"
ln -s "$drives/small" "$dos/f:"
ln -s "$drives/cdrom" "$dos/r:"
ln -s "$drives/network" "$dos/n:"
# G: floppy, K: CD-ROM, M: RAM disk, H: and J: small fixed drives of 4 and 8 MB (drive survey)
ln -s "$drives/floppy" "$dos/g:"
ln -s "$drives/cdrom2" "$dos/k:"
ln -s "$drives/ramdisk" "$dos/m:"
ln -s "$drives/survey4" "$dos/h:"
ln -s "$drives/survey8" "$dos/j:"
for d in w s t f r n g k m; do
  # serial 0x7E55<letter>, as TestSupport's SessionDriveSerial expects
  letter=$(printf '%d' "'${d^^}")
  printf '7E5500%02X\n' "$letter" > "$(readlink "$dos/$d:")/.windows-serial"
done

reg="$build/wine-session.reg"
cat > "$reg" <<'REG'
REGEDIT4

[HKEY_LOCAL_MACHINE\Software\Wine\Drives]
"r:"="cdrom"
"n:"="network"
"g:"="floppy"
"k:"="cdrom"
"m:"="ramdisk"

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="N"
"Decorated"="Y"

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000
REG
# The session's printer: the Wine PostScript driver with our own PPD text, on port FILE: (a job
# writes the file that StartDoc names). TESSAROM_NO_PRINTER=1 leaves the session without one.
if [ -z "${TESSAROM_NO_PRINTER:-}" ]; then
  spool="$WINEPREFIX/drive_c/windows/system32/spool/drivers/x64/3"
  mkdir -p "$spool"
  cp "$(dirname "$(realpath "$0")")/../tests/fixtures/printer/TestPrinter.ppd" "$spool/TSRMTEST.PPD"
  cat >> "$reg" <<'REG'

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Print\Environments\Windows x64\Drivers\Version-3\Tessarom Test Printer]
"Configuration File"="wineps.drv"
"Data File"="C:\\windows\\system32\\spool\\drivers\\x64\\3\\TSRMTEST.PPD"
"Driver"="wineps.drv"
"Datatype"="RAW"
"Dependent Files"=hex(7):00,00
"Help File"=""
"Monitor"=""
"Version"=dword:00000003

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Print\Printers\Tessarom Test Printer]
"Name"="Tessarom Test Printer"
"Port"="FILE:"
"Printer Driver"="Tessarom Test Printer"
"Print Processor"="WinPrint"
"Datatype"="RAW"
"Description"=""
"Location"=""
"Parameters"=""
"Share Name"=""
"Separator File"=""
"Attributes"=dword:00000040
"Priority"=dword:00000001
"Default Priority"=dword:00000000
"StartTime"=dword:00000000
"UntilTime"=dword:00000000
"Status"=dword:00000000

[HKEY_CURRENT_USER\Software\Microsoft\Windows NT\CurrentVersion\Windows]
"Device"="Tessarom Test Printer,wineps.drv,FILE:"

[HKEY_CURRENT_USER\Software\Microsoft\Windows NT\CurrentVersion\Devices]
"Tessarom Test Printer"="wineps.drv,FILE:"

[HKEY_CURRENT_USER\Software\Microsoft\Windows NT\CurrentVersion\PrinterPorts]
"Tessarom Test Printer"="wineps.drv,FILE:,15,45"
REG
else
  cat >> "$reg" <<'REG'

[-HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Print\Printers\Tessarom Test Printer]
REG
fi
wine regedit /S "$reg" >/dev/null 2>&1
# New letters, drive types and serials are seen only by a new server.
wineserver -k >/dev/null 2>&1 || true
wineserver -w

# Our own X server on a free display (it picks the number itself).
dispfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dispfile" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$dispfile" ] && break; sleep 0.1; done
export DISPLAY=":$(tr -d '\n' < "$dispfile")"
rm -f "$dispfile"

# A persistent server: without it every program start waits for the server to time out.
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot >/dev/null 2>&1 || true

set +e
"$@"
status=$?
set -e
exit $status
