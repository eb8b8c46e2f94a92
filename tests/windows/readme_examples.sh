#!/usr/bin/env bash
# Runs the Windows examples of README.md under Wine, so that they stay true: every ```bat
# block that is not marked <!-- examples: skip -->, as one cmd script that stops at the
# first line that fails, in a Wine prefix of its own with the programs in C:\Vek and the
# cluster's share as drive S:. vek doctor must then pass every check that needs no
# running relay or board.
# Usage: readme_examples.sh SOURCE_FOLDER BUILD_FOLDER
set -uo pipefail
source_folder=$1
build_folder=$2
wine64=/usr/lib/wine/wine64
[ -x "$wine64" ] || wine64=$(command -v wine64 || command -v wine)

work=$(mktemp -d "${TMPDIR:-/tmp}/vek-readme-windows-XXXXXX")
export WINEPREFIX=$work/wine WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY $(env | awk -F= '/^VEK_DRIVE_/ {print $1}') VEK TEMP TMP
trap 'wineserver -k >/dev/null 2>&1; rm -rf "$work"' EXIT
"$wine64" wineboot --init >/dev/null 2>&1
mkdir -p "$work/share" "$WINEPREFIX/drive_c/Vek"
ln -s "$work/share" "$WINEPREFIX/dosdevices/s:"
cp "$build_folder/tools/vek.exe" "$build_folder/tools/vek-relay.exe" "$build_folder/window/Kemptor.exe" \
  "$WINEPREFIX/drive_c/Vek/"

# Each line, then a stop when it failed (cmd runs on after a failing line by itself).
awk '
  /^<!-- examples: skip -->$/ { skip = 1; next }
  /^```bat$/ { inside = !skip; skip = 0; next }
  /^```/ { inside = 0; skip = 0; next }
  inside { print; print "if errorlevel 1 exit /b 1" }
' "$source_folder/README.md" | sed 's/$/\r/' >"$WINEPREFIX/drive_c/examples.cmd"
count=$(($(wc -l <"$WINEPREFIX/drive_c/examples.cmd") / 2))
[ "$count" -gt 0 ] || { echo "FAILED: no Windows examples found in README.md"; exit 1; }

if ! "$wine64" cmd /c 'C:\examples.cmd' </dev/null >"$work/out" 2>&1; then
  echo "FAILED: a README example line failed:"
  tr -d '\r' <"$work/out"
  exit 1
fi
doctor=$("$wine64" 'C:\Vek\vek.exe' doctor </dev/null 2>&1 | tr -d '\r')
failures=0
for check in "C:\\FileLoc can be read" "the STATUS databank is set" "the Local ID is set" \
  "the outgoing queue is set and writable" "this node's file names its queues" \
  "the delivery roots hold this node's queue" "the board's queue and databank are writable"; do
  if ! grep -qxF "ok    $check" <<<"$doctor"; then
    echo "FAILED: after the README's Windows examples, vek doctor: \"$check\" did not pass"
    failures=$((failures + 1))
  fi
done
[ $failures -eq 0 ] || { echo "$doctor"; exit 1; }
echo "$count README Windows example lines hold"
