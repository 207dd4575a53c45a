#!/usr/bin/env bash
# Installs with apt-get whatever of the named Debian packages is missing
# (as root on Debian 12), and says on the terminal what it installs and how
# many packages that took in all. apt's and dpkg's own output goes to a log,
# shown only when the install fails. apt marks the packages pulled in as
# automatically installed, so that `apt-get autoremove` takes them away again
# once the named ones are removed (README.md, "Undoing the setup").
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

# The packages installed, with their versions.
installed_packages() {
  dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package} ${Version}\n' 2>/dev/null |
    awk '$1 == "ii" {print $2, $3}' | LC_ALL=C sort
}
before=$(mktemp "${TMPDIR:-/tmp}/deskbake-packages-XXXXXX")
log=$(mktemp "${TMPDIR:-/tmp}/deskbake-apt-XXXXXX.log")
installed_packages >"$before"

say_change "Installing with apt-get$from: ${missing[*]}"
# A large install takes minutes: a line every 20 seconds says how far it is.
progress_lines 20 "$SECONDS" "  installing" "$log" &
ticker=$!
trap 'kill "$ticker" 2>/dev/null; rm -f "$before"' EXIT
if ! { "${sudo_cmd[@]}" apt-get update -qq &&
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${release[@]}" \
    "${missing[@]}"; } </dev/null >"$log" 2>&1; then
  cat "$log" >&2
  echo "install-deps: installing ${missing[*]} failed (log above, kept in $log)" >&2
  exit 1
fi
rm -f "$log"

# What changed: packages new to the machine, and packages now of another
# version.
# dpkg names a package of one architecture among several as NAME:ARCH.
new_names=$(installed_packages | LC_ALL=C join -v 1 - "$before" | cut -d ' ' -f 1 | sed 's/:.*//')
new=$(printf '%s' "$new_names" | grep -c . || true)
named=$(printf '%s\n' "${missing[@]}" | grep -c -x -F -f <(printf '%s\n' "$new_names") || true)
upgraded=$(installed_packages | LC_ALL=C join - "$before" | awk '$2 != $3' | wc -l)
text=""
if [ "$new" -gt 0 ]; then
  plural=s
  [ "$new" -eq 1 ] && plural=""
  text="installed $new package$plural ($named named, $((new - named)) that they need)"
fi
if [ "$upgraded" -gt 0 ]; then
  text="${text:+$text, }upgraded $upgraded"
fi
if [ -z "$text" ]; then
  say_change "apt-get changed no package"
else
  say_change "apt-get $text; /var/log/apt/history.log lists them"
fi
