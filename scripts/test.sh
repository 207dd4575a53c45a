#!/usr/bin/env bash
# Builds deskbake with its tests and runs every test; then the whole suite
# again under AddressSanitizer and UndefinedBehaviorSanitizer, and a one-minute
# fuzzing run of the image loader.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
(cd build && ctest --output-on-failure -j"$(nproc)")
bash scripts/test-sanitized.sh
bash fuzz/run.sh 60
