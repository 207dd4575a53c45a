#!/usr/bin/env bash
# Builds the release packages into dist/: the Debian package from a Linux
# Release build in build-package/ and the players' zip from the 32-bit
# Windows build in build-package-win32/ (cmake/packaging.cmake says what goes
# into each). Installs the build packages and the cross compiler when
# missing. dist/ holds exactly the two packages afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."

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

echo "--- Linux build in build-package/"
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DDESKBAKE_BUILD_TESTS=OFF -DDESKBAKE_BUILD_EXAMPLES=OFF
cmake --build build-package -j"$(nproc)"
echo "--- Windows build in build-package-win32/"
sources=$(bash scripts/windows-sources.sh "$PWD/build-sources")
cmake -S . -B build-package-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.toolchain.cmake -DDESKBAKE_BUILD_TESTS=OFF \
  -DDESKBAKE_WINDOWS_SOURCES="$sources"
cmake --build build-package-win32 -j"$(nproc)"

rm -rf dist build-package/packages build-package-win32/packages
mkdir dist
for build in build-package build-package-win32; do
  echo "--- Packing $build"
  (cd "$build" && cpack)
  find "$build/packages" -maxdepth 1 -type f -exec cp {} dist/ \;
done
echo "--- dist/"
ls -l dist
if [ "$(ls dist | wc -l)" -ne 2 ]; then
  echo "package: dist/ should hold exactly the two packages" >&2
  exit 1
fi
