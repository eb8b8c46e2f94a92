#!/usr/bin/env bash
# The Windows vek.exe under Wine and the POSIX vek read and write the same bytes: both
# run the same db commands on copies of the same fixture files, the Windows one on the
# real C:\ of a Wine prefix (no drive variables), the POSIX one on a mapped drive C:.
# Their outputs, exit statuses and the files they leave must be equal byte for byte.
# Usage: same_bytes.sh POSIX_VEK WINDOWS_VEK_EXE
set -euo pipefail
posix_vek=$1
windows_vek=$2
# shellcheck source=tests/windows/wine_setup.sh
source "$(dirname "${BASH_SOURCE[0]}")/wine_setup.sh" same-bytes

posix_c=$work/posix/C
windows_c=$WINEPREFIX/drive_c
fixtures=(FileLoc DB/Bank DB/Padded)
write_fixtures() {
  local c=$1
  rm -rf "$c/FileLoc" "$c/DB" "$c/TEMP"
  mkdir -p "$c/DB" "$c/TEMP"
  printf 'STATUS=C:\\STATUS\r\nBoard=C:\\DB\\Bank\r\n' >"$c/FileLoc"
  # Windows-1252 letters, a line without "=", a bare CR and LF, a repeated key in
  # another case, blanks around values, no line end at the end.
  printf 'Name=Caf\xe9 cr\xe8me\r\nno equals here\r\nk=first\r\nK=second\rloose=lf\nwide =  padded  \r\nlast=end' \
    >"$c/DB/Bank"
  printf 'slot=%-40s\r\nafter=1\r\n' 'x' >"$c/DB/Padded"
}
write_fixtures "$posix_c"
write_fixtures "$windows_c"

commands=(
  "db query C:\\FileLoc Board"
  "db query c:\\fileloc STATUS"
  "db query C:\\DB\\Bank name"
  "db query C:\\DB\\Bank K"
  "db query C:\\DB\\Bank loose"
  "db query C:\\DB\\Bank wide"
  "db query C:\\DB\\Bank last"
  "db query C:\\DB\\Bank missing"
  "db query C:\\DB\\Missing k"
  "db set C:\\DB\\Bank k shorter"
  "db set C:\\DB\\Bank Name longer than before"
  "db set C:\\DB\\Bank fresh new"
  "db set C:\\DB\\Padded slot y"
  "db set C:\\DB\\Padded slot a-longer-value"
  "db remove C:\\DB\\Bank loose"
  "db set C:\\DB\\Bank wide"
  "db query C:\\DB\\Padded slot"
  "db query C:\\DB\\Bank fresh"
  "db resolve C:\\FileLoc"
)

failures=0
for command in "${commands[@]}"; do
  read -r -a words <<<"$command"
  set +e
  LC_ALL=C VEK='C:\TEMP' VEK_DRIVE_C=$posix_c "$posix_vek" "${words[@]}" >"$work/posix.out" 2>"$work/posix.err"
  posix_status=$?
  VEK='C:\TEMP' "$wine64" "$windows_vek" "${words[@]}" >"$work/windows.out" 2>"$work/windows.err"
  windows_status=$?
  set -e
  if [ "$posix_status" != "$windows_status" ] || ! cmp -s "$work/posix.out" "$work/windows.out"; then
    echo "DIFFERENT: vek $command"
    echo "  POSIX   ($posix_status): $(od -c "$work/posix.out" | head -3) $(cat "$work/posix.err")"
    echo "  Windows ($windows_status): $(od -c "$work/windows.out" | head -3) $(cat "$work/windows.err")"
    failures=$((failures + 1))
  fi
done
for file in "${fixtures[@]}"; do
  if ! cmp "$posix_c/$file" "$windows_c/$file"; then
    echo "DIFFERENT: C:\\${file//\//\\} after the commands"
    failures=$((failures + 1))
  fi
done
if [ "$failures" -ne 0 ]; then
  echo "$failures difference(s) between the POSIX and the Windows vek"
  exit 1
fi
echo "${#commands[@]} commands and ${#fixtures[@]} files: the same bytes on both hosts"
