#!/usr/bin/env bash
# Lets this machine start 32-bit (i386) Linux programs, which 32-bit Wine is.
# Where the kernel runs i386 code itself nothing is done. Where it does not
# (IA-32 emulation switched off), qemu-user from bookworm-backports is
# installed and registered with binfmt_misc for i386 ELF files: bookworm's own
# qemu 7.2 cannot start Wine. The backports suite is added from the Debian
# mirror the machine's apt sources already use, signed by the same key
# (Debian's keyring where they name none). The binfmt entry does not
# survive a reboot, so every run registers it again where it is missing.
# Each change to the machine is said on the terminal and recorded as it is
# made (scripts/machine-changes.sh): an entry or a mount that was there
# before is never recorded, so scripts/undo-setup.sh leaves it.
# Run as root (or with sudo), before wine32 is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/apt-mirror.sh
source scripts/machine-changes.sh

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

binfmt=/proc/sys/fs/binfmt_misc
entry=$binfmt/qemu-i386

# A tiny static i386 program says whether the kernel runs i386 code.
i386_runs_natively() {
  # ELF header of a program that only calls exit(0): int 0x80 with eax=1, ebx=0.
  local probe
  probe=$(mktemp)
  printf '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08\x60\x00\x00\x00\x60\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00\x31\xdb\xb8\x01\x00\x00\x00\xcd\x80\x00\x00\x00' >"$probe"
  chmod +x "$probe"
  local status=0
  "$probe" 2>/dev/null || status=$?
  rm -f "$probe"
  return "$status"
}

if [ ! -e "$entry" ] && i386_runs_natively; then
  exit 0
fi

# The suite name of the Debian release in use (bookworm), and the mirror its
# main component comes from, read from the machine's own apt sources.
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
backports_list=/etc/apt/sources.list.d/deskbake-backports.list
# Whether an apt source names the backports suite already (apt's own cache
# may not know it yet, nor be readable while another apt-get runs).
backports_named() {
  grep -qsE "^[[:space:]]*deb[[:space:]].*[[:space:]]$codename-backports([[:space:]]|$)" \
    /etc/apt/sources.list /etc/apt/sources.list.d/*.list ||
    grep -qsE "^Suites:.*[[:space:]]$codename-backports([[:space:]]|$)" /etc/apt/sources.list.d/*.sources
}
if ! backports_named; then
  read -r mirror key < <(release_mirror "$codename") || true
  if [ -z "${mirror:-}" ]; then
    echo "setup-i386-emulation: no apt source for $codename to take the backports suite from" >&2
    exit 1
  fi
  # Signed by the key the release's own sources use.
  line="deb ${key:+[signed-by=$key] }$mirror $codename-backports main"
  echo "$line" | "${sudo_cmd[@]}" tee "$backports_list" >/dev/null
  record_change list "$backports_list"
  say_change "Added the apt source $backports_list: $line"
  "${sudo_cmd[@]}" apt-get update -qq </dev/null >/dev/null
fi

qemu_version() {
  dpkg-query -W -f='${Version}' qemu-user 2>/dev/null || true
}
if ! dpkg --compare-versions "$(qemu_version)" ge 1:10; then
  bash scripts/install-deps.sh -t "$codename-backports" qemu-user
fi

if [ ! -e "$binfmt/register" ]; then
  "${sudo_cmd[@]}" mount -t binfmt_misc binfmt_misc "$binfmt"
  record_change binfmt-mount "$binfmt"
  say_change "Mounted binfmt_misc on $binfmt (until the next reboot)"
fi
if [ ! -e "$entry" ]; then
  # Debian ships the entry but registers it only where it is needed by default.
  line=$(grep -v '^#' /usr/share/qemu/binfmt.d/qemu-i386.conf | head -n 1)
  echo "$line" | "${sudo_cmd[@]}" tee "$binfmt/register" >/dev/null
  record_change binfmt "$entry"
  say_change "Registered qemu-i386 for i386 programs with binfmt_misc as $entry (until the next reboot)"
fi
i386_runs_natively || {
  echo "setup-i386-emulation: i386 programs still do not start" >&2
  exit 1
}
