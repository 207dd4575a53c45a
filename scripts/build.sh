#!/usr/bin/env bash
# Installs what is missing, then configures and builds into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh $(grep -v '^#' scripts/packages.txt)
cmake --preset release
cmake --build build -j"$(nproc)"
