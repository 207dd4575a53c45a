#!/usr/bin/env bash
# Builds the tool and its whole test suite with ThreadSanitizer into
# build-tsan/ and runs it. The end-to-end tests run the instrumented tool,
# whose materials are baked on several threads, so a data race in a whole run
# fails its test (exit status 86).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh $(grep -v '^#' scripts/packages.txt)
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDESKBAKE_SANITIZE_THREADS=ON -DDESKBAKE_BUILD_EXAMPLES=OFF
cmake --build build-tsan -j"$(nproc)"
cd build-tsan
ctest --output-on-failure -j"$(nproc)"
