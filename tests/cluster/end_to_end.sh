#!/usr/bin/env bash
# Three nodes on one machine, headless: boards, relays and Kemptor working together.
# usage: end_to_end.sh SOURCE_FOLDER BUILD_FOLDER
set -euo pipefail

source_folder=$(cd "$1" && pwd)
CLUSTER_BIN=$(cd "$2" && pwd)
CLUSTER_ROOT=$(mktemp -d "${TMPDIR:-/tmp}/vek-e2e.XXXXXX")
# shellcheck source=../../scripts/cluster-lib.sh
source "$source_folder/scripts/cluster-lib.sh"
unset DISPLAY WAYLAND_DISPLAY

nodes=(NODEA NODEB NODEC)
finish() {
  local status=$?
  for node in "${nodes[@]}"; do cluster_stop_node "$node"; done
  if [ $status -ne 0 ]; then
    for node in "${nodes[@]}"; do
      for log in "$CLUSTER_ROOT/$node"/logs/*; do
        echo "--- $log"
        tail -n 20 "$log"
      done
    done
  fi
  rm -rf "$CLUSTER_ROOT"
}
trap finish EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

query() {  # NODE DATABANK KEY
  cluster_vek "$1" db query "$2" "$3"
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

board_has() {  # NODE KEY VALUE
  [ "$(query "$1" 'C:\VEK\BrvData' "$2")" = "$3" ]
}

board_running() {
  [ "$(query "$1" 'C:\VEK\STATUS' 'Brevant running')" = Yes ]
}

file_holds() {  # FILE TEXT
  grep -qF -- "$2" "$1" 2>/dev/null
}

size_of() {
  stat -c %s "$1"
}

for node in "${nodes[@]}"; do cluster_setup_node "$node"; done
for node in "${nodes[@]}"; do cluster_start_node "$node"; done
for node in "${nodes[@]}"; do eventually "$node's board starts" board_running "$node"; done
echo "three nodes up"

# Every node passes vek doctor once its board and relay run (the relay may still be
# taking its claim).
doctor_passes() {  # NODE
  cluster_vek "$1" doctor >"$CLUSTER_ROOT/doctor.out"
}
for node in "${nodes[@]}"; do
  for _ in $(seq 50); do
    doctor_passes "$node" && break
    sleep 0.1
  done
  doctor_passes "$node" || fail "vek doctor on $node: $(cat "$CLUSTER_ROOT/doctor.out")"
done
echo "every node passes vek doctor"

# A post from A to B and C, and to A's own board, as the board's Add writes it.
cluster_post NODEA 'SENDTO [NODEB] Brevant:Notes,Hello from A'
cluster_post NODEA 'SENDTO [NODEC] Brevant:Notes,Hello from A'
cluster_post NODEA 'DO Brevant:Notes,Hello from A'
for node in "${nodes[@]}"; do
  eventually "the post reaches $node" board_has "$node" Notes1 '[NODEA] Hello from A'
done
echo "post delivered"

# A probe from A is answered by B to A's User application.
a_user="$CLUSTER_ROOT/shared/Interfaces/NODEA/User.Pof"
cluster_post NODEA 'SENDTO [NODEB] Brevant:!'
eventually "B answers the probe" file_holds "$a_user" $'SET SOURCE = NODEB\r\n!!\r\n'

# A usage request: B answers its own User application.
b_user="$CLUSTER_ROOT/shared/Interfaces/NODEB/User.Pof"
cluster_post NODEA 'SENDTO [NODEB] Brevant:?'
eventually "B answers the usage request" file_holds "$b_user" \
  $'SET SOURCE = NODEB\r\nBrevant multi-user communcations service\r\nBrevant: aThread, aMessage\r\n'
echo "probe and usage answered"

# B is down while A posts; B's board takes the post when it runs again.
cluster_stop_node NODEB
cluster_post NODEA 'SENDTO [NODEB] Brevant:Important,While you were away'
b_incoming="$CLUSTER_ROOT/shared/Interfaces/NODEB/Brevant.Pof"
eventually "A's relay queues the post for B" file_holds "$b_incoming" 'While you were away'
sleep 2
board_has NODEB Important1 '' || fail "B stored a post while it was down"
cluster_start_node NODEB
eventually "B takes the post after its restart" \
  board_has NODEB Important1 '[NODEA] While you were away'
echo "stopped node caught up"

# C's STATUS databank has grown past the guard's limit: the board's first tick starts
# Kemptor, which shrinks it, and the board goes on.
cluster_stop_node NODEC
c_status="$CLUSTER_ROOT/NODEC/C/VEK/STATUS"
{
  for i in $(seq 400); do
    printf 'Old%d running=No\r\nOld%d last login date=01-%02d-2001\r\n' "$i" "$i" $((i % 28 + 1))
    printf 'Old%d path=C:\\Programs\\Old%d\\Old%d.EXE\r\n\r\n' "$i" "$i" "$i"
  done
} >>"$c_status"
[ "$(size_of "$c_status")" -gt 30720 ] || fail "the STATUS databank did not grow past the limit"
cluster_start_node NODEC
small_again() { [ "$(size_of "$c_status")" -le 30720 ]; }
eventually "Kemptor shrinks C's STATUS databank" small_again
kemptor_done() { [ "$(query NODEC 'C:\VEK\STATUS' 'Kemptor running')" = No ]; }
eventually "Kemptor finishes" kemptor_done
[ "$(query NODEC 'C:\VEK\STATUS' 'Local ID')" = NODEC ] || fail "Kemptor lost the Local ID"
[ "$(query NODEC 'C:\VEK\STATUS' 'Old1 running')" = "" ] || fail "Kemptor kept the oldest records"
eventually "C's board runs after the repair" board_running NODEC
cluster_post NODEA 'SENDTO [NODEC] Brevant:Status,After the repair'
eventually "C's board goes on after the repair" board_has NODEC Status1 '[NODEA] After the repair'
echo "STATUS repaired"
