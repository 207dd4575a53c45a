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
  option=-DDESKBAKE_SANITIZE_THREADS=ON
else
  build=build-asan
  option=-DDESKBAKE_SANITIZE=ON
fi
bash scripts/install-deps.sh $(grep -v '^#' scripts/packages.txt)
# -O1, as the sanitizers' guides advise: the same checks, and the build takes
# a third of the time it takes at -O2.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$option" -DDESKBAKE_BUILD_EXAMPLES=OFF \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG"
cmake --build "$build" -j"$(nproc)"
cd "$build"
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j"$(nproc)"
