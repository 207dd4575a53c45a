#!/usr/bin/env bash
# Builds deskbake (the tool alone, not its tests) and runs it on a fresh copy
# of the demo game folder in build/demo-game (the repository's own stays
# untouched); like the tool, the run waits for a key at its end. One line
# per step; a step's own output goes to build/demo.log and is shown only when
# it fails. The last line says what happened and where to look.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/progress.sh
game=build/demo-game
log=build/demo.log

# Runs a step with its output in the log, saying every 20 seconds what it is
# at; on failure shows the log and stops.
step() {
  local what=$1 start=$SECONDS
  shift
  echo "$what..."
  progress_lines 20 "$start" "  " "$log" &
  local ticker=$!
  local status=0
  "$@" >"$log" 2>&1 </dev/null || status=$?
  kill "$ticker" 2>/dev/null
  wait "$ticker" 2>/dev/null || true
  if [ "$status" -ne 0 ]; then
    cat "$log" >&2
    echo "demo: $what failed (its output above is kept in $log)" >&2
    exit 1
  fi
}

echo "Checking the build packages of scripts/packages.txt..."
bash scripts/install-deps.sh $(grep -v '^#' scripts/packages.txt)
mkdir -p build
step "Configuring the build in build/" cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
step "Building deskbake (about a minute the first time)" cmake --build build -j"$(nproc)" --target deskbake
rm -f "$log"

rm -rf "$game"
cp -R examples/demo-game "$game"
echo "Running deskbake in $game, a fresh copy of examples/demo-game:"
echo
status=0
(cd "$game" && ../deskbake) || status=$?
echo
if [ "$status" -eq 0 ]; then
  images=$(find "$game/ui" -maxdepth 1 -type f -iname '*.png' | wc -l)
  echo "Done: deskbake baked the $images images of $game/ui/raw toward the installed desk, common/desk.jpg."
  echo "Look in $game/ui: the baked images, and config.txt with the colour settings (examples/demo-game is untouched)."
else
  echo "deskbake ended with exit status $status: the line above says why. The folder is $game."
fi
exit "$status"
