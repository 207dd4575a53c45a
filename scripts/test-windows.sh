#!/usr/bin/env bash
# Cross-builds deskbake.exe (32-bit Windows, MinGW-w64) into build-win32/ and
# runs the Windows suite under Wine: the unit tests cross-built, then the
# end-to-end tests of the Linux suite against the Windows program. Installs
# the cross compiler and Wine when missing. Nothing here needs a display or
# standard input.
#
# The suite always runs the 32-bit program players get. Where the kernel
# cannot run 32-bit code (no IA-32 emulation), 32-bit Wine is started through
# qemu-user (scripts/setup-i386-emulation.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
bash scripts/setup-i386-emulation.sh
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "Adding the i386 architecture to dpkg (for 32-bit Wine)"
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi
# Wine loads libpng and libjpeg itself for GDI+'s codecs.
bash scripts/install-deps.sh g++-mingw-w64-i686 wine wine32:i386 libpng16-16:i386 libjpeg62-turbo:i386

rm -f build-win32/unit-tests.log build-win32-e2e/shard-*.log

# The program players get, with libdeflate compiled from Debian's source.
libdeflate_source=$(bash scripts/libdeflate-source.sh "$root/build-sources")
cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.toolchain.cmake \
  -DDESKBAKE_LIBDEFLATE_SOURCE="$libdeflate_source"
cmake --build build-win32 -j"$(nproc)"

# Self-contained: it may import only DLLs that every Windows has.
imports=$(i686-w64-mingw32-objdump -p build-win32/deskbake.exe | awk '/DLL Name:/ {print tolower($3)}')
for dll in $imports; do
  case "$dll" in
    kernel32.dll | msvcrt.dll | gdiplus.dll | ole32.dll | shlwapi.dll | user32.dll | advapi32.dll | gdi32.dll) ;;
    *) echo "deskbake.exe imports $dll, which Windows does not ship" >&2; exit 1 ;;
  esac
done
echo "deskbake.exe imports only: $(echo $imports)"

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer
export LC_ALL=C.UTF-8                       # file names pass as UTF-8
unset DISPLAY WAYLAND_DISPLAY

test_build=build-win32
export WINEARCH=win32
export DESKBAKE_WINE_LOADER=/usr/lib/wine/wine
wineserver_program=/usr/lib/wine/wineserver32
export WINEPREFIX="$root/$test_build/wine-prefix"
export DESKBAKE_WINE_EXE="$root/$test_build/deskbake.exe"

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Creating the Wine prefix $WINEPREFIX"
  "$DESKBAKE_WINE_LOADER" wineboot -i </dev/null >/dev/null 2>&1
  "$wineserver_program" -w  # the registry is written when the server ends
fi
# One Wine server for the whole suite instead of one per program started
# (it answers 2 when one is already running, which serves as well).
"$wineserver_program" -p || true
# Start Wine's own services now, detached from every pipe: started by the
# first test they would hold its output open and ctest would wait forever.
"$DESKBAKE_WINE_LOADER" cmd /c exit </dev/null >/dev/null 2>&1
trap '"$wineserver_program" -k || true' EXIT

# The tests write to files, never to a pipe: a Wine helper process that
# outlives a test would hold a pipe open and leave its reader waiting.
echo "--- Windows unit tests under Wine"
timeout 600 "$DESKBAKE_WINE_LOADER" "$test_build/tests/windows/deskbake_windows_unit_tests.exe" --gtest_brief=1 \
  </dev/null >"$test_build/unit-tests.log" 2>&1 || { cat "$test_build/unit-tests.log"; exit 1; }
tail -n 2 "$test_build/unit-tests.log"

echo "--- End-to-end tests against $DESKBAKE_WINE_EXE under Wine"
cmake -S . -B build-win32-e2e -DDESKBAKE_E2E_BINARY="$root/scripts/wine-deskbake.sh" \
  -DDESKBAKE_E2E_UNDER_WINE=ON -DDESKBAKE_BUILD_EXAMPLES=OFF
cmake --build build-win32-e2e -j"$(nproc)" --target deskbake_e2e_tests
# Two shards side by side, one per core.
status=0
for shard in 0 1; do
  GTEST_TOTAL_SHARDS=2 GTEST_SHARD_INDEX=$shard timeout 1200 build-win32-e2e/tests/deskbake_e2e_tests --gtest_brief=1 \
    </dev/null >"build-win32-e2e/shard-$shard.log" 2>&1 &
done
for job in $(jobs -p); do
  wait "$job" || status=1
done
cat build-win32-e2e/shard-0.log build-win32-e2e/shard-1.log
exit "$status"
