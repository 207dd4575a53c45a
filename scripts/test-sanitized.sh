#!/usr/bin/env bash
# Builds the tool and its whole test suite under a sanitizer and runs it:
# AddressSanitizer with UndefinedBehaviorSanitizer in build-asan/ (the
# default), or ThreadSanitizer in build-tsan/ with the argument "threads".
# The end-to-end tests run the instrumented tool, so an error, a leak or a
# data race in a whole run fails its test as well.
# Usage: test-sanitized.sh [threads]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = threads ]; then
  build=build-tsan
  preset=tsan
else
  build=build-asan
  preset=asan
fi
bash scripts/install-deps.sh $(grep -v '^#' scripts/packages.txt)
# The presets (CMakePresets.json) build at -O1, as the sanitizers' guides
# advise: the same checks, and the build takes a third of the time it takes
# at -O2.
cmake --preset "$preset"
cmake --build "$build" -j"$(nproc)"
cd "$build"
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j"$(nproc)"
