#!/usr/bin/env bash
# Installs with apt-get whatever of the named Debian packages is missing
# (as root on Debian 12). apt's and dpkg's own output goes to a log, shown
# only when the install fails. Usage: install-deps.sh PACKAGE...
set -euo pipefail

missing=()
for package in "$@"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
log=$(mktemp "${TMPDIR:-/tmp}/deskbake-apt-XXXXXX.log")
# A large install takes minutes: a line every 20 seconds says it goes on.
start=$SECONDS
while sleep 20 </dev/null >/dev/null 2>&1; do
  echo "  still installing ($((SECONDS - start)) s): $(tail -n 1 "$log" | tr -cd '[:print:]' | cut -c 1-70)"
done &
ticker=$!
trap 'kill "$ticker" 2>/dev/null' EXIT
if ! { "${sudo_cmd[@]}" apt-get update -qq &&
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"; \
  } </dev/null >"$log" 2>&1; then
  cat "$log" >&2
  echo "install-deps: installing ${missing[*]} failed (log above, kept in $log)" >&2
  exit 1
fi
rm -f "$log"
