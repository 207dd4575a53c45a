#!/usr/bin/env bash
# Fetches Debian's source packages of every codec library the Windows build
# compiles in (zlib, libpng1.6, libjpeg-turbo, libdeflate), the release's own
# versions, into FOLDER; cmake/windows-codec-libraries.cmake builds them from
# there. Adds a deb-src line for the mirror and key the machine's apt sources
# already use (Debian's keyring where they name none) when no source package
# is known yet, saying so on the terminal and recording it (for
# scripts/undo-setup.sh), and installs what the
# builds need (dpkg-dev to unpack, nasm for libjpeg-turbo's SIMD code).
# Prints FOLDER's absolute path. Usage: windows-sources.sh FOLDER
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/apt-mirror.sh
source scripts/machine-changes.sh
mkdir -p "$1"
folder=$(cd "$1" && pwd)

# Source package, and the file that shows it unpacked.
packages=(zlib:zlib.h libpng1.6:png.h libjpeg-turbo:jpeglib.h libdeflate:libdeflate.h)

unpacked() {
  local name=${1%%:*} marker=${1#*:}
  find "$folder" -maxdepth 2 -path "$folder/$name-*/$marker" -print -quit 2>/dev/null | grep -q .
}

missing=()
for package in "${packages[@]}"; do
  unpacked "$package" || missing+=("${package%%:*}")
done
bash scripts/install-deps.sh dpkg-dev nasm >&2
if [ ${#missing[@]} -eq 0 ]; then
  echo "$folder"
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
list=/etc/apt/sources.list.d/deskbake-sources.list
if ! apt-cache showsrc libdeflate 2>/dev/null | grep -q '^Package: libdeflate'; then
  if [ ! -f "$list" ]; then
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    read -r mirror key < <(release_mirror "$codename") || true
    if [ -z "${mirror:-}" ]; then
      echo "windows-sources: no apt source for $codename to take the source packages from" >&2
      exit 1
    fi
    line="deb-src ${key:+[signed-by=$key] }$mirror $codename main"
    echo "$line" | "${sudo_cmd[@]}" tee "$list" >/dev/null
    record_change list "$list"
    say_change "Added the apt source $list: $line"
  fi
  "${sudo_cmd[@]}" apt-get update -qq </dev/null >/dev/null
fi
echo "Fetching Debian's source of ${missing[*]} into $folder" >&2
for name in "${missing[@]}"; do
  (cd "$folder" && apt-get source -qq "$name" </dev/null >/dev/null 2>&1) || {
    echo "windows-sources: apt-get source $name failed" >&2
    exit 1
  }
done
echo "$folder"
