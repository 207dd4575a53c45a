#!/usr/bin/env bash
# Builds deskbake and runs it on a scratch copy of the demo game folder (the
# repository stays untouched), then lists what it wrote.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >/dev/null
game=$(mktemp -d "${TMPDIR:-/tmp}/deskbake-demo-XXXXXX")
cp -R examples/demo-game/. "$game"
echo "Demo game folder: $game"
status=0
(cd "$game" && "$OLDPWD/build/deskbake") || status=$?
echo "Exit status: $status"
echo "Written to $game/ui:"
ls -l "$game/ui"
echo "--- ui/config.txt"
cat "$game/ui/config.txt"
exit "$status"
