#!/usr/bin/env bash
# Runs the shell examples of README.md, so that they stay true: every ```sh block that is
# not marked <!-- examples: skip -->, line by line in one shell, in a sandbox holding a
# copy of the built programs and scripts/, with a headless board running. A line ending
# in "#=> TEXT" must print TEXT (retried for up to 20 seconds, since the board and the
# relays work in their own time); every other line must succeed.
# usage: examples.sh SOURCE_FOLDER BUILD_FOLDER
set -uo pipefail

source_folder=$(cd "$1" && pwd)
build_folder=$(cd "$2" && pwd)
sandbox=$(mktemp -d "${TMPDIR:-/tmp}/vek-readme.XXXXXX")
mkdir -p "$sandbox/build/window" "$sandbox/build/tools" "$sandbox/tmp" "$sandbox/C"
cp "$build_folder/window/brevant" "$build_folder/window/Kemptor" "$sandbox/build/window/"
cp "$build_folder/tools/vek" "$build_folder/tools/vek-relay" "$sandbox/build/tools/"
cp -r "$source_folder/scripts" "$sandbox/scripts"
cd "$sandbox"
export VEK_DRIVE_C="$sandbox/C" XDG_DATA_HOME="$sandbox/xdg" TMPDIR="$sandbox/tmp"
unset VEK TEMP TMP DISPLAY WAYLAND_DISPLAY

build/window/brevant >board.out 2>&1 &
board=$!
finish() {
  local status=$?
  kill -TERM "$board" 2>/dev/null
  wait "$board" 2>/dev/null
  [ -f build/cluster.state ] && scripts/cluster stop >/dev/null 2>&1
  [ $status -ne 0 ] && { echo "--- board output"; cat board.out; }
  cd / && rm -rf "$sandbox"
}
trap finish EXIT

examples() {
  awk '
    /^<!-- examples: skip -->$/ { skip = 1; next }
    /^```sh$/ { inside = !skip; skip = 0; next }
    /^```/ { inside = 0; skip = 0; next }
    inside { print }
  ' "$source_folder/README.md"
}

trimmed() {
  local text=$1
  text="${text#"${text%%[![:space:]]*}"}"
  printf '%s' "${text%"${text##*[![:space:]]}"}"
}

count=0
while IFS= read -r line <&3; do
  count=$((count + 1))
  if [[ $line == *"#=> "* ]]; then
    command=${line%%#=> *}
    expected=$(trimmed "${line#*#=> }")
    for _ in $(seq 200); do
      printed=$(trimmed "$(eval "$command" </dev/null 2>"$sandbox/stderr")")
      [ "$printed" = "$expected" ] && continue 2
      sleep 0.1
    done
    echo "FAILED: $command"
    echo "  expected: $expected"
    echo "  printed:  $printed"
    echo "  error:    $(cat "$sandbox/stderr")"
    exit 1
  fi
  if ! eval "$line" </dev/null; then
    echo "FAILED: $line"
    exit 1
  fi
done 3< <(examples)
[ $count -gt 0 ] || { echo "FAILED: no examples found in README.md"; exit 1; }
echo "$count README example lines hold"
