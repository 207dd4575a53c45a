#!/usr/bin/env bash
# Fetches Debian's source of libdeflate (the release's own version) into
# FOLDER, for the Windows build to compile and link statically: the Windows
# program writes its PNG files with the same encoder as the Linux one. Adds a
# deb-src line for the mirror and key the machine's apt sources already use
# when no source package is known yet. Prints the unpacked source folder.
# Usage: libdeflate-source.sh FOLDER
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/apt-mirror.sh
folder=$1

unpacked() {
  find "$folder" -maxdepth 2 -path '*/libdeflate-*/libdeflate.h' -printf '%h\n' 2>/dev/null | sort | tail -n 1
}
if [ -n "$(unpacked)" ]; then
  unpacked
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
if ! apt-cache showsrc libdeflate 2>/dev/null | grep -q '^Package: libdeflate'; then
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  read -r mirror key < <(release_mirror "$codename") || true
  if [ -z "${mirror:-}" ]; then
    echo "libdeflate-source: no apt source for $codename to take the source package from" >&2
    exit 1
  fi
  options=""
  if [ -n "${key:-}" ]; then
    options="[signed-by=$key] "
  fi
  echo "deb-src $options$mirror $codename main" |
    "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/deskbake-sources.list >/dev/null
  "${sudo_cmd[@]}" apt-get update -qq </dev/null >/dev/null
fi
# apt-get source unpacks with dpkg-source.
bash scripts/install-deps.sh dpkg-dev >&2
mkdir -p "$folder"
(cd "$folder" && apt-get source -qq libdeflate </dev/null >/dev/null 2>&1) || {
  echo "libdeflate-source: apt-get source libdeflate failed" >&2
  exit 1
}
unpacked
