# Functions that lay out and run a cluster of nodes on one machine; sourced by
# scripts/cluster and by the end-to-end test.
#
# Every node gets its own drive C: ($CLUSTER_ROOT/<node>/C) with its C:\FileLoc, its
# STATUS databank (whose "Local ID" is the node's name), its board databank and its
# outgoing interface file. All nodes share drive S: ($CLUSTER_ROOT/shared), which holds
# the cluster-nodes folder S:\Nodes and every incoming interface file.
#
# Callers set CLUSTER_ROOT (a folder for the whole cluster) and CLUSTER_BIN (the build
# folder holding window/brevant, window/Kemptor, tools/vek-relay and tools/vek).

# The environment of a node: its drives and its temporary folder.
cluster_node_variables() {
  local node=$1
  printf '%s\n' "VEK_DRIVE_C=$CLUSTER_ROOT/$node/C" "VEK_DRIVE_S=$CLUSTER_ROOT/shared" \
    "XDG_DATA_HOME=$CLUSTER_ROOT/$node/xdg" 'VEK=C:\VEK\Temp' TEMP= TMP=
}

# Runs a command with a node's environment.
cluster_env() {
  local node=$1
  shift
  local variables
  mapfile -t variables < <(cluster_node_variables "$node")
  env "${variables[@]}" "$@"
}

# Runs the vek tool on a node.
cluster_vek() {
  local node=$1
  shift
  cluster_env "$node" "$CLUSTER_BIN/tools/vek" "$@"
}

# Writes databank lines (CR LF ended) to a file unless it exists already.
cluster_databank() {
  local file=$1
  shift
  [ -e "$file" ] && return 0
  mkdir -p "$(dirname "$file")"
  printf '%s\r\n' "$@" >"$file"
}

# Lays out one node; leaves whatever a previous run set up in place.
cluster_setup_node() {
  local node=$1
  local c="$CLUSTER_ROOT/$node/C"
  local s="$CLUSTER_ROOT/shared"
  mkdir -p "$c/VEK/Temp" "$s/Interfaces/$node" "$CLUSTER_ROOT/$node/logs"
  # The node's temporary folder is its user's alone, as vek doctor expects.
  chmod 700 "$c/VEK/Temp"
  cluster_databank "$c/FileLoc" \
    'VEKC Cluster Nodes=S:\Nodes' \
    'VEKC PO Input=C:\VEK\Outgoing.Pof' \
    'STATUS=C:\VEK\STATUS' \
    "Brevant interface=S:\\Interfaces\\$node\\Brevant.Pof" \
    'Brevant data=C:\VEK\BrvData' \
    'Temporary path=C:\VEK\Temp'
  cluster_databank "$c/VEK/STATUS" "Local ID=$node" 'Pulse=1000'
  cluster_databank "$s/Nodes/$node" \
    "Brevant interface=S:\\Interfaces\\$node\\Brevant.Pof" \
    "User interface=S:\\Interfaces\\$node\\User.Pof"
  touch "$c/VEK/Outgoing.Pof" "$s/Interfaces/$node/Brevant.Pof" "$s/Interfaces/$node/User.Pof"
  # Records Kemptor in the node's STATUS databank so that the size guard can start it.
  cluster_env "$node" "$CLUSTER_BIN/window/Kemptor" --install >/dev/null
}

# Starts a node's board and relay in the background. Without a display the board runs
# headless by itself.
cluster_start_node() {
  local node=$1
  local logs="$CLUSTER_ROOT/$node/logs"
  local variables
  mapfile -t variables < <(cluster_node_variables "$node")
  # `env` itself goes to the background, not the cluster_env function (which would run
  # in a subshell): env replaces itself with the program, so $! is the program's pid
  # and cluster_stop_node's signal reaches it.
  env "${variables[@]}" "$CLUSTER_BIN/window/brevant" >>"$logs/board.out" 2>&1 &
  echo $! >"$CLUSTER_ROOT/$node/board.pid"
  env "${variables[@]}" "$CLUSTER_BIN/tools/vek-relay" --log 'C:\VEK\Relay.log' \
    >>"$logs/relay.out" 2>&1 &
  echo $! >"$CLUSTER_ROOT/$node/relay.pid"
}

# Stops a node's board and relay (those this cluster started) and waits for them.
cluster_stop_node() {
  local node=$1
  local part pid
  for part in board relay; do
    local pid_file="$CLUSTER_ROOT/$node/$part.pid"
    [ -f "$pid_file" ] || continue
    pid=$(cat "$pid_file")
    rm -f "$pid_file"
    kill -TERM "$pid" 2>/dev/null || continue
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}

# Appends an entry to a node's outgoing interface file, as the board's Add does: the
# body composed with the node's own identity as source.
cluster_post() {
  local node=$1 body=$2
  local text
  text=$(cluster_vek "$node" entry compose 0.0.0.0 "$body")
  cluster_vek "$node" queue write 'C:\VEK\Outgoing.Pof' "$text"
}
