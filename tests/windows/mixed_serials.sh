#!/usr/bin/env bash
# The Windows vek.exe under Wine and the POSIX vek append serials to one list at the same
# time, two loops of each, on the same folder. Both hosts take the same lock (one byte of
# the hidden lock file beside the databank), so every value is stored once, under a
# serial of its own.
# Usage: mixed_serials.sh POSIX_VEK WINDOWS_VEK_EXE [APPENDS_PER_WINDOWS_LOOP]
set -euo pipefail
posix_vek=$1
windows_vek=$2
appends=${3:-20}
# shellcheck source=tests/windows/wine_setup.sh
source "$(dirname "${BASH_SOURCE[0]}")/wine_setup.sh" mixed-serials

c=$WINEPREFIX/drive_c
rm -rf "$c/Mixed" "$c/TEMP"
mkdir -p "$c/Mixed" "$c/TEMP"
: >"$c/Mixed/List"

windows_loop() {
  for i in $(seq "$appends"); do
    VEK='C:\TEMP' "$wine64" "$windows_vek" db append-serial 'C:\Mixed\List' Notes "w$1-$i" >/dev/null
  done
}
# The POSIX loops go on for as long as the Windows loops run, so that the two hosts
# meet at the lock again and again; paced, so that the list stays short enough for the
# slower Windows processes to keep up.
posix_loop() {
  local i=0
  while [ ! -e "$work/windows-done" ]; do
    i=$((i + 1))
    VEK='C:\TEMP' VEK_DRIVE_C=$c "$posix_vek" db append-serial 'C:\Mixed\List' Notes "p$1-$i" >/dev/null
    echo "p$1-$i" >>"$work/posix-values"
    sleep 0.02
  done
}

posix_loop 1 &
posix_one=$!
posix_loop 2 &
posix_two=$!
windows_loop 1 &
windows_one=$!
windows_loop 2
wait "$windows_one"
touch "$work/windows-done"
wait "$posix_one" "$posix_two"

for loop in 1 2; do
  for i in $(seq "$appends"); do echo "w$loop-$i"; done
done >"$work/expected"
cat "$work/posix-values" >>"$work/expected"
tr -d '\r' <"$c/Mixed/List" >"$work/list"
failures=0
reused=$(cut -d= -f1 "$work/list" | tr '[:upper:]' '[:lower:]' | sort | uniq -d)
if [ -n "$reused" ]; then
  echo "serials written twice: $(echo "$reused" | tr '\n' ' ')"
  failures=1
fi
if ! diff <(sort "$work/expected") <(cut -d= -f2- "$work/list" | sort) >"$work/diff"; then
  echo "values missing (<) or unexpected (>):"
  cat "$work/diff"
  failures=1
fi
[ "$failures" = 0 ] || exit 1
echo "$(wc -l <"$work/list") values from both hosts, each under a serial of its own"
