# shellcheck shell=bash
# Sourced by the tests that run the Windows vek.exe under Wine beside the POSIX vek.
# Sets wine64 (the Wine loader) and work (a fresh folder, removed at exit); keeps the
# caller's WINEPREFIX, else makes a prefix in the work folder whose Wine server stops at
# exit; clears the drive variables, so that each vek is given its drives explicitly.
# Usage: source wine_setup.sh NAME (NAME goes into the work folder's name)
wine64=/usr/lib/wine/wine64
[ -x "$wine64" ] || wine64=$(command -v wine64 || command -v wine)

work=$(mktemp -d "${TMPDIR:-/tmp}/vek-$1-XXXXXX")
export WINEPREFIX=${WINEPREFIX:-$work/wine} WINEDEBUG=-all
own_prefix=0
if [ ! -d "$WINEPREFIX/drive_c" ]; then
  own_prefix=1
  "$wine64" wineboot --init >/dev/null 2>&1
fi
# The prefix's Wine server is stopped, and waited for, before its folder goes: processes
# still writing there would make the removal fail, and with it the test.
remove_work() {
  if [ "$own_prefix" = 1 ]; then
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
  fi
  rm -rf "$work" || true
}
trap remove_work EXIT
# shellcheck disable=SC2046 # the names are split into words on purpose
unset $(env | awk -F= '/^VEK_DRIVE_/ {print $1}') VEK_DRIVE_C 2>/dev/null || true
