#!/usr/bin/env bash
# Makes the README's picture, docs/what-it-does.png: builds deskbake, runs it
# on a scratch copy of the demo game and draws the interface images before
# and after baking over the stock and the installed desk (Pillow, Debian's
# python3-pil).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh $(grep -v '^#' scripts/packages.txt) python3-pil
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target deskbake >/dev/null
game=$(mktemp -d "${TMPDIR:-/tmp}/deskbake-picture-XXXXXX")
trap 'rm -rf "$game"' EXIT
cp -R examples/demo-game/. "$game"
(cd "$game" && "$OLDPWD/build/deskbake" </dev/null >/dev/null)
mkdir -p docs
/usr/bin/python3 scripts/readme-picture.py "$game" docs/what-it-does.png
echo "docs/what-it-does.png"
