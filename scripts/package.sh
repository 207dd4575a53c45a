#!/usr/bin/env bash
# Builds the release packages into dist/: the Debian package from a Linux
# Release build in build-package/ and the players' zip from the 32-bit
# Windows build in build-package-win32/ (cmake/packaging.cmake says what goes
# into each). Installs the build packages and the cross compiler when
# missing. One line per step; the steps' own output goes to
# build-package/package.log, shown when one fails. dist/ holds exactly the
# two packages afterwards, and their SHA-256 checksums are printed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/progress.sh

# The zip carries the licences of the Windows runtime as Debian ships them:
# gcc-mingw-w64-base and mingw-w64-common come with the cross compiler,
# libdeflate0 with libdeflate-dev.
bash scripts/install-deps.sh $(grep -v '^#' scripts/packages.txt) g++-mingw-w64-i686 libdeflate0

# Every time stamp in the packages (the archives' entries, the Windows
# program's link time) comes from the commit, so building the same commit
# again gives the same bytes; outside a git checkout, from CMakeLists.txt.
# One already set by the caller is kept.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || stat -c %Y CMakeLists.txt)
fi
export SOURCE_DATE_EPOCH

# The Windows linker writes SOURCE_DATE_EPOCH into deskbake.exe: both
# programs are linked anew each time, so one linked for an earlier commit
# never travels in the package.
rm -f build-package/deskbake build-package-win32/deskbake.exe

# Every step's own output (CMake, the compilers, CPack) goes to one log,
# shown when a step fails; scripts/check-packages.sh reads it for warnings.
mkdir -p build-package
log=$PWD/build-package/package.log
: >"$log"
# Runs a step with its output added to the log, saying every 20 seconds what
# it is at; on failure shows the end of the log and stops.
step() {
  local what=$1 start=$SECONDS
  shift
  echo "$what..."
  progress_lines 20 "$start" "  " "$log" &
  local ticker=$!
  local status=0
  "$@" </dev/null >>"$log" 2>&1 || status=$?
  kill "$ticker" 2>/dev/null
  wait "$ticker" 2>/dev/null || true
  if [ "$status" -ne 0 ]; then
    echo "package: $what failed; the end of $log:" >&2
    tail -n 150 "$log" >&2
    exit 1
  fi
}
build_linux() {
  cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DDESKBAKE_BUILD_TESTS=OFF -DDESKBAKE_BUILD_EXAMPLES=OFF &&
    cmake --build build-package -j"$(nproc)"
}
build_windows() {
  cmake -S . -B build-package-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.toolchain.cmake \
    -DDESKBAKE_BUILD_TESTS=OFF -DDESKBAKE_WINDOWS_SOURCES="$1" &&
    cmake --build build-package-win32 -j"$(nproc)"
}

step "Building the Linux program in build-package/" build_linux
sources=$(bash scripts/windows-sources.sh "$PWD/build-sources")
step "Building the Windows program in build-package-win32/" build_windows "$sources"

rm -rf dist build-package/packages build-package-win32/packages
mkdir dist
for build in build-package build-package-win32; do
  step "Packing $build (CPack)" bash -c 'cd "$1" && cpack' - "$build"
  find "$build/packages" -maxdepth 1 -type f -exec cp {} dist/ \;
done
if [ "$(ls dist | wc -l)" -ne 2 ]; then
  ls -l dist >&2
  echo "package: dist/ should hold exactly the two packages" >&2
  exit 1
fi
echo "The packages in dist/, with their SHA-256 (to publish with the release):"
(cd dist && sha256sum -- * | sed 's/^/  /')
