#!/usr/bin/env bash
# Builds deskbake (the tool alone, not its tests) and runs it on a scratch
# copy of the demo game folder (the repository stays untouched), then lists
# what it wrote. One line per step; a step's own output is shown only when it
# fails.
set -euo pipefail
cd "$(dirname "$0")/.."
log=$(mktemp "${TMPDIR:-/tmp}/deskbake-demo-XXXXXX.log")

# Runs a step with its output in the log, saying every 20 seconds that it
# goes on; on failure shows the log and stops.
step() {
  local what=$1 start=$SECONDS
  shift
  echo "$what..."
  while sleep 20 </dev/null >/dev/null 2>&1; do
    echo "  still at it ($((SECONDS - start)) s): $(tail -n 1 "$log" | tr -cd '[:print:]' | cut -c 1-70)"
  done &
  local ticker=$!
  local status=0
  "$@" >"$log" 2>&1 </dev/null || status=$?
  kill "$ticker" 2>/dev/null
  wait "$ticker" 2>/dev/null || true
  if [ "$status" -ne 0 ]; then
    cat "$log" >&2
    echo "demo: $what failed" >&2
    exit 1
  fi
}

echo "Installing the build packages that are missing (apt-get)..."
bash scripts/install-deps.sh $(grep -v '^#' scripts/packages.txt)
step "Configuring the build in build/" cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
step "Building deskbake (about a minute the first time)" cmake --build build -j"$(nproc)" --target deskbake
rm -f "$log"

game=$(mktemp -d "${TMPDIR:-/tmp}/deskbake-demo-XXXXXX")
cp -R examples/demo-game/. "$game"
echo "Running deskbake in a copy of examples/demo-game: $game"
echo
status=0
(cd "$game" && "$OLDPWD/build/deskbake") || status=$?
echo
echo "Exit status: $status"
echo "Written to $game/ui:"
ls -l "$game/ui"
echo "--- ui/config.txt"
cat "$game/ui/config.txt"
exit "$status"
