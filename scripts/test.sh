#!/usr/bin/env bash
# Builds deskbake with its tests and runs every test; then the whole suite
# again under AddressSanitizer and UndefinedBehaviorSanitizer, and a one-minute
# fuzzing run of the image loader; last the Windows build and its suite under
# Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
(cd build && ctest --output-on-failure -j"$(nproc)")
bash scripts/test-sanitized.sh
bash fuzz/run.sh 60
bash scripts/test-windows.sh
