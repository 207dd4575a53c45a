#!/usr/bin/env bash
# Builds the tool and its whole test suite with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-asan/ and runs it. The end-to-end
# tests run the sanitized tool, so an error or leak in a whole run fails its
# test as well.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh $(grep -v '^#' scripts/packages.txt)
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDESKBAKE_SANITIZE=ON -DDESKBAKE_BUILD_EXAMPLES=OFF
cmake --build build-asan -j"$(nproc)"
cd build-asan
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j"$(nproc)"
