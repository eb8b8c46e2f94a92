#!/usr/bin/env bash
# The Windows zip as scripts/package-windows makes it from this build, unpacked and its
# setup.cmd run under Wine in a Wine prefix of its own (its C: is a temporary folder): the
# programs land where asked, the node's records are written, the relay's task is
# registered or, where the system has no working schtasks (Wine), the script says so and
# still does the rest. vek.exe then reads the records back and vek doctor passes every
# check that needs no running relay or board.
# Usage: setup.sh SOURCE_FOLDER BUILD_FOLDER
set -uo pipefail
source_folder=$1
build_folder=$2
wine64=/usr/lib/wine/wine64
[ -x "$wine64" ] || wine64=$(command -v wine64 || command -v wine)

work=$(mktemp -d "${TMPDIR:-/tmp}/vek-setup-XXXXXX")
export WINEPREFIX=$work/wine WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY $(env | awk -F= '/^VEK_DRIVE_/ {print $1}') VEK TEMP TMP
trap 'wineserver -k >/dev/null 2>&1; rm -rf "$work"' EXIT
"$wine64" wineboot --init >/dev/null 2>&1

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

"$source_folder/scripts/package-windows" --from "$build_folder" --output "$work/vek.zip" >/dev/null || exit 1
(cd "$work" && unzip -q vek.zip) || exit 1
package=$(ls -d "$work"/vek-*-windows)
for program in vek.exe vek-relay.exe Kemptor.exe; do
  [ -f "$package/programs/$program" ] || fail "the zip holds no programs/$program"
done
# cmd.exe reads a script with bare line feeds wrongly (labels, goto).
for text in setup.cmd README-Windows.txt; do
  if grep -q $'[^\r]$' "$package/$text" || [ "$(tail -c 2 "$package/$text" | od -An -c | tr -d ' ')" != '\r\n' ]; then
    fail "$text has lines that do not end in CR LF"
  fi
done

setup() {
  (cd "$package" && "$wine64" cmd /c setup.cmd "$@" </dev/null >"$work/out" 2>"$work/err")
  local status=$?
  sed -i 's/\r$//' "$work/out" "$work/err"
  return $status
}
vek() {
  "$wine64" 'C:\Vek Test\Programs\vek.exe' "$@" </dev/null 2>/dev/null | tr -d '\r'
}
folders=(/programs 'C:\Vek Test\Programs' /data 'C:\Vek Test\Data')

# Usage errors: exit 2, nothing done.
for arguments in "" "NODEA" 'NODE\A C:\Share' "NODEA C:\Share /bogus x" "NODEA C:\Share extra" \
  "NODEA C:\Share /account"; do
  read -r -a words <<<"$arguments"
  setup "${words[@]}"
  status=$?
  [ $status -eq 2 ] && [ -s "$work/err" ] || fail "setup $arguments ($status): $(cat "$work/out" "$work/err")"
done
[ ! -e "$WINEPREFIX/drive_c/FileLoc" ] || fail "a refused setup wrote C:\FileLoc"

# Without an account: everything but the task, exit 0.
setup NODEA 'C:\Share\' "${folders[@]}"
status=$?
[ $status -eq 0 ] && grep -q "No relay task registered" "$work/out" || fail "setup without /account ($status): $(cat "$work/out" "$work/err")"
records=(
  'C:\FileLoc|STATUS|C:\Vek Test\Data\STATUS'
  'C:\FileLoc|VEKC PO Input|C:\Vek Test\Data\Outgoing.Pof'
  'C:\FileLoc|VEKC Cluster Nodes|C:\Share\Nodes'
  'C:\FileLoc|Brevant interface|C:\Share\Interfaces\NODEA\Brevant.Pof'
  'C:\FileLoc|Brevant data|C:\Vek Test\Data\BrvData'
  'C:\Vek Test\Data\STATUS|Local ID|NODEA'
  'C:\Share\Nodes\NODEA|Brevant interface|C:\Share\Interfaces\NODEA\Brevant.Pof'
  'C:\Share\Nodes\NODEA|User interface|C:\Share\Interfaces\NODEA\User.Pof'
)
for record in "${records[@]}"; do
  IFS='|' read -r bank key value <<<"$record"
  found=$(vek db query "$bank" "$key")
  [ "$found" = "$value" ] || fail "$bank $key is \"$found\", not \"$value\""
done
[ -d "$WINEPREFIX/drive_c/Share/Interfaces/NODEA" ] || fail "no folder for the node's queues"
doctor=$(vek doctor)
for check in "C:\\FileLoc can be read" "the STATUS databank is set" "the Local ID is set" \
  "the outgoing queue is set and writable" "this node's file names its queues" \
  "the delivery roots hold this node's queue" "the board's queue and databank are writable"; do
  grep -qxF "ok    $check" <<<"$doctor" || fail "vek doctor: \"$check\" did not pass: $doctor"
done

# With an account, run again over the same node: the task is registered, or the script
# says why not and how to do it, having done the rest.
setup NODEA 'C:\Share' "${folders[@]}" /account vekrelay /map '\\server\cluster'
status=$?
if [ $status -ne 0 ]; then
  [ $status -eq 1 ] && grep -qx '       the rest is set up; register the task with:' "$work/err" &&
    grep -q 'schtasks /Create /F /TN "Vek relay" /XML "C:\\Vek Test\\Data\\vek-relay-task.xml" /RU "vekrelay" /RP \*' "$work/err" ||
    fail "setup with /account ($status): $(cat "$work/out" "$work/err")"
fi
[ "$(vek db query 'C:\Vek Test\Data\STATUS' 'Local ID')" = NODEA ] || fail "the second run lost the Local ID"
task=$(tr -d '\r' <"$work/wine/drive_c/Vek Test/Data/vek-relay-task.xml")
for part in '<UserId>vekrelay</UserId><LogonType>Password</LogonType>' '<BootTrigger>' \
  '<ExecutionTimeLimit>PT0S</ExecutionTimeLimit>' \
  '<Arguments>/c net use C: &quot;\\server\cluster&quot; &amp; &quot;C:\Vek Test\Programs\vek-relay.exe&quot; --log &quot;C:\Vek Test\Data&quot;</Arguments>'; do
  grep -qF "$part" <<<"$task" || fail "the task lacks $part: $task"
done

[ $failures -eq 0 ] || exit 1
echo "setup.cmd set up a node that vek doctor passes"
