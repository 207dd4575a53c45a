#!/usr/bin/env bash
# Builds deskbake (the tool alone, not its tests) and runs it on a scratch
# copy of the demo game folder (the repository stays untouched), then lists
# what it wrote. One line per step; a step's own output is shown only when it
# fails.
set -euo pipefail
cd "$(dirname "$0")/.."
log=$(mktemp "${TMPDIR:-/tmp}/deskbake-demo-XXXXXX.log")

# Runs a step with its output in the log; on failure shows the log and stops.
step() {
  local what=$1
  shift
  echo "$what..."
  if ! "$@" >"$log" 2>&1 </dev/null; then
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
