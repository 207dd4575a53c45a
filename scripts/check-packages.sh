#!/usr/bin/env bash
# Builds the release packages (scripts/package.sh) and checks them as people
# get them. A second build of the same commit must give the same bytes, and
# lintian must accept the Debian package without an error or a warning.
# The Debian package is installed with apt-get, run on a copy of the
# demo game folder beside build/deskbake on another copy, and removed again.
# The players' zip is unpacked and its deskbake.exe inspected and asked for
# its version under 32-bit Wine. One line per check; the last line counts
# them ("check-packages: N passed, M failed") and the exit status is 1 if any
# failed. Run as root (or with sudo), like the other scripts that install.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/wine-session.sh
source scripts/machine-changes.sh

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

passed=0
failed=0
# check WHAT COMMAND...: runs the command quietly and prints one line for it.
# Into a log (scripts/test.sh keeps one), a line says each check as it starts.
check() {
  local what=$1
  shift
  [ -t 1 ] || echo "checking: $what"
  if "$@"; then
    echo "ok: $what"
    passed=$((passed + 1))
  else
    echo "FAILED: $what"
    failed=$((failed + 1))
  fi
}
finish() {
  echo "check-packages: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}

version=$(sed -n 's/^project(deskbake VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
deb=deskbake_${version}_$(dpkg --print-architecture).deb
zip=deskbake-${version}-win32.zip
scratch=$(mktemp -d "${TMPDIR:-/tmp}/deskbake-packages-XXXXXX")
log=$scratch/step.log

# contains FILE TEXT...: the file holds each text.
contains() {
  local file=$1
  shift
  local text
  for text in "$@"; do
    grep -q -F "$text" "$file" || return 1
  done
}
# quietly COMMAND...: runs it with its output in the log, shown on failure.
quietly() {
  if "$@" </dev/null >"$log" 2>&1; then
    return 0
  fi
  cat "$log"
  return 1
}

check "scripts/package.sh builds the packages" bash scripts/package.sh
check "dist/ holds exactly $deb and $zip" \
  test "$(ls dist)" = "$(printf '%s\n' "$deb" "$zip" | LC_ALL=C sort)"
[ "$failed" -eq 0 ] || finish

# --- The same bytes again

# A second scripts/package.sh on the same commit links both programs anew,
# so every installed file has a new time stamp, and packs them again. (The
# compiler gives the same objects for the same sources; the link is where a
# time could enter, in the Windows program's header.)
mkdir "$scratch/first"
cp dist/* "$scratch/first/"
check "scripts/package.sh runs again on the built folders" quietly bash scripts/package.sh
check "the second run configures without a CMake warning" \
  bash -c '! grep -n -A3 "CMake Warning" build-package/package.log' -
check "relinked and packed again, $deb has the same bytes" cmp "$scratch/first/$deb" "dist/$deb"
check "relinked and packed again, $zip has the same bytes" cmp "$scratch/first/$zip" "dist/$zip"

# --- The Debian package

check "lintian is installed" bash scripts/install-deps.sh lintian
check "lintian reports no error and no warning on $deb" quietly lintian --fail-on error,warning "dist/$deb"
signer=$(sed -n 's/^ -- \(.*>\)  .*/\1/p' packaging/linux/changelog | head -n 1)
check "its Maintainer is the changelog's signer, $signer" test "$(dpkg-deb -f "dist/$deb" Maintainer)" = "$signer"

# The yardstick: the tool as scripts/build.sh builds it.
check "build/deskbake is built" \
  quietly bash -c 'cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build -j"$(nproc)" --target deskbake'

if dpkg-query -W -f='${Status}' deskbake 2>/dev/null | grep -q "ok installed"; then
  "${sudo_cmd[@]}" dpkg -r deskbake >/dev/null
  say_change "Removed the deskbake package installed before (dpkg -r deskbake), to install dist/$deb"
fi
say_change "Installing dist/$deb to check it; it is removed again after the checks"
installed_packages >"$scratch/packages-before"
check "apt-get installs dist/$deb" \
  quietly "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "./dist/$deb"
# Recorded, with what it pulled in, for a run that ends before the removal.
record_package_changes "$scratch/packages-before" deskbake >/dev/null
check "dpkg lists deskbake $version as installed" \
  test "$(dpkg-query -W -f='${Status} ${Version}' deskbake 2>/dev/null)" = "install ok installed $version"
check "/usr/share/doc/deskbake holds the user's README and the licence as copyright" \
  bash -c 'cmp -s packaging/linux/README.user.md /usr/share/doc/deskbake/README.md && cmp -s LICENSE /usr/share/doc/deskbake/copyright'
check "its changelog.gz opens with deskbake ($version)" \
  bash -c 'zcat /usr/share/doc/deskbake/changelog.gz | head -n 1 | grep -q "^deskbake ($1) "' - "$version"
# The manual page: the release's date as the changelog gives it, each option
# that --help names, the environment variable, the files and the exit status.
release_date=$(date -u -d "$(sed -n 's/^ -- .*>  //p' packaging/linux/changelog | head -n 1)" +%F)
manual_page() {
  local page=$scratch/deskbake.1 option
  zcat /usr/share/man/man1/deskbake.1.gz >"$page" || return 1
  contains "$page" ".TH DESKBAKE 1 \"$release_date\" \"deskbake $version\"" .SH\ FILES .SH\ ENVIRONMENT \
    DESKBAKE_THREADS '.SH "EXIT STATUS"' || return 1
  for option in $(/usr/bin/deskbake --help | grep -o -- '--[a-z]*' | LC_ALL=C sort -u); do
    contains "$page" ".B \\-\\-${option#--}" || return 1
  done
}
check "man deskbake is deskbake(1) of $release_date with its options, files, environment and exit status" manual_page

# The packages owning the libraries the installed program loads, against the
# names in the package's Depends.
needed_packages() {
  local multiarch soname
  multiarch=$(gcc -print-multiarch)
  for soname in $(objdump -p /usr/bin/deskbake | awk '$1 == "NEEDED" {print $2}'); do
    dpkg -S "*/$multiarch/$soname" | cut -d: -f1
  done | LC_ALL=C sort -u
}
depends_packages() {
  dpkg-query -W -f='${Depends}' deskbake | tr ',' '\n' | awk '{print $1}' | LC_ALL=C sort -u
}
check "Depends names exactly the packages of the libraries it links ($(needed_packages | paste -sd " "))" \
  test "$(needed_packages)" = "$(depends_packages)"

printf 'deskbake %s\n' "$version" >"$scratch/version.expected"
check "deskbake --version prints \"deskbake $version\"" \
  bash -c '/usr/bin/deskbake --version <&- >"$1" 2>&1 && cmp -s "$1" "$2"' - "$scratch/version.out" "$scratch/version.expected"

# RUN_DEMO NAME PROGRAM: the program in a fresh copy of the demo game folder
# with standard input closed; transcript and status beside the copy.
run_demo() {
  local game=$scratch/$1
  mkdir "$game"
  cp -R examples/demo-game/. "$game"
  local status=0
  (cd "$game" && "$2" <&- >"$game.transcript" 2>&1) || status=$?
  echo "$status" >"$game.status"
}
run_demo installed /usr/bin/deskbake
run_demo built "$root/build/deskbake"
same_files() {
  [ "$(ls "$scratch/installed/ui")" = "$(ls "$scratch/built/ui")" ] || return 1
  local file
  for file in "$scratch"/built/ui/*.png "$scratch/built/ui/config.txt"; do
    cmp "$file" "$scratch/installed/ui/${file##*/}" || return 1
  done
}
check "the installed deskbake bakes the demo folder (status 0)" test "$(cat "$scratch/installed.status")" = 0
check "its transcript and status are those of build/deskbake" \
  bash -c 'cmp "$1/installed.transcript" "$1/built.transcript" && cmp "$1/installed.status" "$1/built.status"' - "$scratch"
check "it writes the same ui/*.png and ui/config.txt as build/deskbake" same_files

check "dpkg -r deskbake removes it" quietly "${sudo_cmd[@]}" dpkg -r deskbake
say_change "Removed the deskbake package again"
check "/usr/bin/deskbake, /usr/share/doc/deskbake and its manual page are gone" \
  bash -c '! [ -e /usr/bin/deskbake ] && ! [ -e /usr/share/doc/deskbake ] && ! [ -e /usr/share/man/man1/deskbake.1.gz ]'
check "dpkg -s says deskbake is not installed" bash -c '! dpkg -s deskbake >/dev/null 2>&1'

# --- The players' zip

unpacked=$scratch/zip
mkdir "$unpacked"
(cd "$unpacked" && cmake -E tar xf "$root/dist/$zip")
expected_files='./LICENSE.txt
./README.txt
./deskbake.exe
./licenses/GPL-3.txt
./licenses/gcc-runtime.txt
./licenses/libdeflate.txt
./licenses/libjpeg-turbo.txt
./licenses/libpng.txt
./licenses/mingw-w64.txt
./licenses/zlib.txt'
check "the zip holds deskbake.exe, README.txt, LICENSE.txt and licenses/ only" \
  test "$(cd "$unpacked" && find . -type f | LC_ALL=C sort)" = "$expected_files"

# Every line ends in CR LF, and there is at least one.
crlf_text() {
  [ -s "$1" ] && ! grep -q -v $'\r$' "$1"
}
for text in README.txt LICENSE.txt licenses/GPL-3.txt licenses/gcc-runtime.txt licenses/libdeflate.txt \
  licenses/libjpeg-turbo.txt licenses/libpng.txt licenses/mingw-w64.txt licenses/zlib.txt; do
  check "$text has CRLF line ends" crlf_text "$unpacked/$text"
done
check "README.txt names deskbake $version" grep -q "^deskbake $version"$'\r$' "$unpacked/README.txt"
check "LICENSE.txt is LICENSE" bash -c 'sed "s/\r$//" "$1" | cmp -s - LICENSE' - "$unpacked/LICENSE.txt"
check "licenses/gcc-runtime.txt holds the GCC Runtime Library Exception" \
  contains "$unpacked/licenses/gcc-runtime.txt" "GCC RUNTIME LIBRARY EXCEPTION" "libstdc++"
check "licenses/GPL-3.txt is the GPL version 3" \
  contains "$unpacked/licenses/GPL-3.txt" "GNU GENERAL PUBLIC LICENSE" "Version 3, 29 June 2007"
check "licenses/mingw-w64.txt covers the MinGW-w64 runtime and winpthreads" \
  contains "$unpacked/licenses/mingw-w64.txt" "mingw-w64-crt" "winpthreads"
check "licenses/libdeflate.txt is libdeflate's MIT licence" \
  contains "$unpacked/licenses/libdeflate.txt" "libdeflate" "Permission is hereby granted"
check "licenses/libjpeg-turbo.txt holds the IJG, modified BSD and zlib licences" \
  contains "$unpacked/licenses/libjpeg-turbo.txt" "the Independent JPEG Group" \
  "Redistribution and use in source and binary forms" "This software is provided 'as-is'"
check "licenses/libpng.txt is libpng's licence" \
  contains "$unpacked/licenses/libpng.txt" "PNG Reference Library" "COPYRIGHT NOTICE, DISCLAIMER, and LICENSE"
check "licenses/zlib.txt is zlib's licence" \
  contains "$unpacked/licenses/zlib.txt" "Jean-loup Gailly" "Mark Adler"

exe=$unpacked/deskbake.exe
check "deskbake.exe is a 32-bit Windows program (pei-i386)" \
  bash -c 'i686-w64-mingw32-objdump -f "$1" | grep -q "file format pei-i386"' - "$exe"
check "deskbake.exe imports only DLLs that Windows ships" imports_only_windows_dlls "$exe"
check "deskbake.exe is large-address-aware (4 GiB on 64-bit Windows)" \
  bash -c 'i686-w64-mingw32-objdump -p "$1" | grep -q "large address aware"' - "$exe"

# The resources as windres reads them back from the program.
i686-w64-mingw32-windres -i "$exe" -J coff -O rc -o "$scratch/resources.rc" 2>"$log" || cat "$log"
quad="${version//./, }, 0"
check "its version resource says $version (file and product)" \
  contains "$scratch/resources.rc" "FILEVERSION $quad" "PRODUCTVERSION $quad" \
  "VALUE \"FileVersion\", \"$version\"" "VALUE \"ProductVersion\", \"$version\"" \
  "VALUE \"ProductName\", \"deskbake\"" "VALUE \"OriginalFilename\", \"deskbake.exe\""
check "its manifest (RT_MANIFEST 1) asks for asInvoker, takes long paths and names Vista to 10/11" \
  contains "$scratch/resources.rc" "1 24 /* RT_MANIFEST */" 'level=""asInvoker""' \
  '<longPathAware xmlns=""http://schemas.microsoft.com/SMI/2016/WindowsSettings"">true</longPathAware>' \
  "{e2011457-1546-43c5-a5fe-008deee3d3f0}" "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}" \
  "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}" "{1f676c76-80e1-4239-95bb-83d0f6d0da78}" \
  "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"

# 32-bit Wine in the prefix the Windows suite uses too (scripts/wine-session.sh).
start_wine() {
  prepare_wine32 || return 1
  start_wine_session || return 1
  trap 'end_wine_session; rm -rf "$scratch"' EXIT
}
# Its output goes to a file: a Wine helper outliving the program would hold a
# pipe open.
wine_version() {
  (cd "$unpacked" && timeout 300 "$wine_loader" deskbake.exe --version </dev/null >"$scratch/wine-version.out" 2>&1) &&
    cmp -s "$scratch/wine-version.out" "$scratch/version.expected"
}
trap 'rm -rf "$scratch"' EXIT
check "32-bit Wine is ready" start_wine
check "deskbake.exe --version under Wine prints \"deskbake $version\"" wine_version

finish
