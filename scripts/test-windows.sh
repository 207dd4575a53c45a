#!/usr/bin/env bash
# Cross-builds deskbake.exe (32-bit Windows, MinGW-w64) into build-win32/ and
# runs the Windows suite under Wine: the unit tests cross-built, then the
# end-to-end tests of the Linux suite against the Windows program. Installs
# the cross compiler and Wine when missing. Nothing here needs a display or
# standard input.
#
# The suite always runs the 32-bit program players get, in the Wine prefix
# build-wine/ (scripts/wine-session.sh). Where the kernel cannot run 32-bit
# code (no IA-32 emulation), 32-bit Wine is started through qemu-user
# (scripts/setup-i386-emulation.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# The test logs of an earlier run go first: scripts/test.sh reads them for
# its progress lines.
rm -f build-win32/unit-tests.log build-win32-e2e/shard-*.log

source scripts/wine-session.sh
prepare_wine32 g++-mingw-w64-i686

# The program players get, with its codec libraries compiled from Debian's
# source packages.
sources=$(bash scripts/windows-sources.sh "$root/build-sources")
cmake --preset win32 -DDESKBAKE_WINDOWS_SOURCES="$sources"
cmake --build build-win32 -j"$(nproc)"

# Self-contained: it may import only DLLs that every Windows has.
imports_only_windows_dlls build-win32/deskbake.exe
echo "deskbake.exe imports only: $(i686-w64-mingw32-objdump -p build-win32/deskbake.exe | awk '/DLL Name:/ {print tolower($3)}' | paste -sd ' ')"

test_build=build-win32
start_wine_session
trap end_wine_session EXIT
export DESKBAKE_WINE_LOADER=$wine_loader
export DESKBAKE_WINE_EXE="$root/$test_build/deskbake.exe"

# The tests write to files, never to a pipe: a Wine helper process that
# outlives a test would hold a pipe open and leave its reader waiting. Each
# file names every test as it starts (scripts/test.sh's progress lines read
# them); what is shown of it leaves out the tests that passed.
without_passes() {
  grep -h -v -E '^\[ +(RUN|OK) +\]|^\[-+\]|^$' "$@"
}
echo "--- Windows unit tests under Wine"
timeout 600 "$DESKBAKE_WINE_LOADER" "$test_build/tests/windows/deskbake_windows_unit_tests.exe" \
  </dev/null >"$test_build/unit-tests.log" 2>&1 || { without_passes "$test_build/unit-tests.log"; exit 1; }
tail -n 2 "$test_build/unit-tests.log"

echo "--- End-to-end tests against $DESKBAKE_WINE_EXE under Wine"
cmake --preset win32-e2e
cmake --build build-win32-e2e -j"$(nproc)" --target deskbake_e2e_tests
# Two shards side by side, one per core.
status=0
for shard in 0 1; do
  GTEST_TOTAL_SHARDS=2 GTEST_SHARD_INDEX=$shard timeout 1200 build-win32-e2e/tests/deskbake_e2e_tests \
    </dev/null >"build-win32-e2e/shard-$shard.log" 2>&1 &
done
for job in $(jobs -p); do
  wait "$job" || status=1
done
without_passes build-win32-e2e/shard-0.log build-win32-e2e/shard-1.log
exit "$status"
