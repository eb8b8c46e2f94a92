#!/usr/bin/env bash
# The board under an X server (Xvfb): three messages sent through its incoming queue
# appear live, with their unread count, in the description of its widgets that the
# board writes where BREVANT_PROBE points (no screenshot is compared).
# usage: board_smoke.sh BUILD_FOLDER
set -euo pipefail

build=$(cd "$1" && pwd)
if [ -z "${BOARD_SMOKE_UNDER_X:-}" ]; then
  command -v xvfb-run >/dev/null || { echo "board_smoke: xvfb-run is not installed" >&2; exit 1; }
  BOARD_SMOKE_UNDER_X=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

root=$(mktemp -d "${TMPDIR:-/tmp}/board-smoke.XXXXXX")
board_pid=
finish() {
  local status=$?
  if [ -n "$board_pid" ] && kill -0 "$board_pid" 2>/dev/null; then
    kill "$board_pid"
    wait "$board_pid" || true
  fi
  if [ $status -ne 0 ] && [ -f "$root/probe.txt" ]; then
    echo "--- last widget description"
    cat "$root/probe.txt"
    echo "--- board output"
    cat "$root/board.out" || true
  fi
  rm -rf "$root"
}
trap finish EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# Waits up to 20 seconds for a command to succeed.
eventually() {
  local what=$1
  shift
  for _ in $(seq 200); do
    "$@" && return 0
    sleep 0.1
  done
  fail "$what"
}

c="$root/C"
mkdir -p "$c/Nodes" "$c/Cluster" "$c/Brevant" "$c/Temp" "$root/runtime"
chmod 700 "$root/runtime"
printf '%s\r\n' 'VEKC Cluster Nodes=C:\Nodes' 'VEKC PO Input=C:\Cluster\PO.Pof' \
  'STATUS=C:\Cluster\STATUS' 'Brevant interface=C:\Brevant\Input.Pof' \
  'Brevant data=C:\Brevant\BrvData' >"$c/FileLoc"
printf '%s\r\n' 'Local ID=NODEA' >"$c/Cluster/STATUS"
for node in NODEA NODEB NODEC; do printf 'Brevant interface=C:\\Brevant\\Input.Pof\r\n' >"$c/Nodes/$node"; done
: >"$c/Brevant/Input.Pof"
export VEK_DRIVE_C="$c" VEK='C:\Temp' TEMP= TMP= BREVANT_PROBE="$root/probe.txt" \
  XDG_RUNTIME_DIR="$root/runtime" XDG_CONFIG_HOME="$root/config"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

vek() { "$build/tools/vek" "$@"; }
probe_holds() { grep -qF -- "$1" "$root/probe.txt" 2>/dev/null; }

"$build/window/brevant" >"$root/board.out" 2>&1 &
board_pid=$!
shown() { grep -qE "^Window Brevant v[0-9]+ visible=1$" "$root/probe.txt" 2>/dev/null; }
eventually "the board shows its window" shown
eventually "the board records that it runs" \
  test "$(vek db query 'C:\Cluster\STATUS' 'Brevant running')" = Yes
grep -qF "QListView Conversation visible=1" "$root/probe.txt" || fail "no visible conversation"
grep -qF "LocalID visible=1 enabled=1 text=Local ID: NODEA" "$root/probe.txt" || fail "no Local ID"

send() {  # SOURCE BODY
  vek queue write 'C:\Brevant\Input.Pof' "SET SOURCE = $1"$'\r\n'"$2"
}
send NODEB 'Builds,Build 201 is ready'
send NODEC 'Notes,Meeting at 10'
send NODEB 'Builds,Build 202 is ready'

# The shown thread (Notes) takes its message live; Builds is listed with 2 unread.
eventually "the new thread appears with its unread count" probe_holds "row 3: Builds | mark=2"
eventually "the shown thread's message appears live" probe_holds "Meeting at 10"
grep -qE "QListView Conversation visible=1 enabled=1 rows=1" "$root/probe.txt" ||
  fail "the conversation does not hold the one Notes message"
grep -qE "^  row 0: 1  NODEC  [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8}  Meeting at 10$" "$root/probe.txt" ||
  fail "the conversation row lacks its number, sender or time"
probe_holds "row 0: Notes | mark=" && fail "the shown thread counts its message as unread"

# A second board on the same queue names the first and ends, leaving its presence alone.
status=0
timeout 20 "$build/window/brevant" >"$root/second.out" 2>&1 || status=$?
[ "$status" = 1 ] || fail "a second board on the queue exited $status"
grep -qF "another board is running on it: process $board_pid" "$root/second.out" ||
  fail "the second board does not name the first: $(cat "$root/second.out")"
[ "$(vek db query 'C:\Cluster\STATUS' 'Brevant running')" = Yes ] || fail "the second board touched the presence"

kill "$board_pid"
wait "$board_pid" || fail "the board did not end cleanly on SIGTERM"
board_pid=
[ "$(vek db query 'C:\Cluster\STATUS' 'Brevant running')" = No ] || fail "the board did not record its end"
[ "$(vek db query 'C:\Nodes\NODEA' 'Brevant running')" = No ] || fail "the node file does not say the board stopped"
echo "board smoke test passed"
