#!/usr/bin/env bash
# Installs with apt-get whatever of the named Debian packages is missing
# (as root on Debian 12), and says on the terminal what it installs and how
# many packages that took in all. apt's and dpkg's own output goes to a log,
# shown only when the install fails. Each package it installs, by name or
# pulled in, and each it upgrades is recorded (scripts/machine-changes.sh),
# so that scripts/undo-setup.sh removes exactly those again.
# With -t SUITE every named package is installed from that suite, whether or
# not another version is installed already.
# Usage: install-deps.sh [-t SUITE] PACKAGE...
set -euo pipefail
here=$(dirname "$0")
source "$here/machine-changes.sh"
source "$here/progress.sh"

release=()
from=""
if [ "${1:-}" = -t ]; then
  release=(-t "$2")
  from=" from $2"
  shift 2
fi

missing=()
for package in "$@"; do
  if [ ${#release[@]} -gt 0 ] ||
    ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

before=$(mktemp "${TMPDIR:-/tmp}/deskbake-packages-XXXXXX")
log=$(mktemp "${TMPDIR:-/tmp}/deskbake-apt-XXXXXX.log")
installed_packages >"$before"

say_change "Installing with apt-get$from: ${missing[*]}"
# A large install takes minutes: a line every 20 seconds says how far it is.
progress_lines 20 "$SECONDS" "  installing" "$log" &
ticker=$!
trap 'kill "$ticker" 2>/dev/null; rm -f "$before"' EXIT
status=0
{ "${sudo_cmd[@]}" apt-get update -qq &&
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${release[@]}" \
    "${missing[@]}"; } </dev/null >"$log" 2>&1 || status=$?

# What changed, recorded even when the install failed half-way: packages new
# to the machine (those named, and those they need), packages now of another
# version, packages removed.
read -r new named upgraded replaced < <(record_package_changes "$before" "${missing[@]}")
if [ "$status" -ne 0 ]; then
  cat "$log" >&2
  echo "install-deps: installing ${missing[*]} failed (log above, kept in $log)" >&2
  if [ "$new" -gt 0 ] || [ "$upgraded" -gt 0 ] || [ "$replaced" -gt 0 ]; then
    say_change "apt-get failed after changing $new new, $upgraded upgraded and $replaced removed packages; $setup_record records them"
  fi
  exit 1
fi
rm -f "$log"
text=""
if [ "$new" -gt 0 ]; then
  plural=s
  [ "$new" -eq 1 ] && plural=""
  text="installed $new package$plural ($named named, $((new - named)) that they need)"
fi
# A named package apt left as it was (one asked for from a suite, say).
if [ "$named" -lt ${#missing[@]} ]; then
  text="${text:+$text, }$((${#missing[@]} - named)) named already there"
fi
if [ "$upgraded" -gt 0 ]; then
  text="${text:+$text, }upgraded $upgraded in place"
fi
if [ "$replaced" -gt 0 ]; then
  text="${text:+$text, }removed $replaced"
fi
if [ -z "$text" ]; then
  say_change "apt-get changed no package"
else
  say_change "apt-get $text; $setup_record records them"
fi
